#pragma once

// Test doubles and helpers for windows: a scripted dialog provider and a way to act on a modal
// window while its modal loop runs.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/dialogs.h"

namespace testsupport {

// One message box, input dialog or file dialog the program asked for.
struct DialogCall {
  bool input = false;  // an input dialog (neither this nor `file`: a message box)
  bool file = false;   // a dialog for the name of a file to write
  ui::MsgDlgType kind = ui::MsgDlgType::mtInformation;
  ui::MsgDlgButtons buttons = ui::MsgDlgButtons::mbOK;
  QString text;                    // message text
  QString detail;                  // message detail
  QString caption, prompt, value;  // input dialog: caption, prompt, initial text; file: caption,
                                   // filter, name proposed
};

// Installed for its lifetime in place of the real dialogs. The test queues the answers in the
// order the program will ask; every call is recorded. A call with nothing queued (or a call of
// another kind than queued) fails the test and answers OK / No / cancel, so nothing blocks.
// Answers still queued when it is destroyed fail the test too.
class ScriptedDialogs : public ui::DialogProvider {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs() override;

  void ExpectMessage(int answer = ui::mrOk);
  void ExpectInput(bool ok, const QString& text = {});
  // The file dialog: confirmed with `path`, or cancelled.
  void ExpectSaveFile(bool ok, const QString& path = {});

  const std::vector<DialogCall>& Calls() const { return calls_; }
  int Count() const { return int(calls_.size()); }
  const DialogCall& Last() const;
  QStringList Texts() const;
  void Clear() { calls_.clear(); }

  int Message(const ui::MessageRequest& request) override;
  bool Input(const QString& caption, const QString& prompt, QString& value) override;
  bool SaveFile(const QString& caption, const QString& filter, QString& path) override;

 private:
  enum class Kind { Message, Input, File };
  struct Answer {
    Kind kind;
    int button;
    bool ok;
    QString text;
  };
  std::deque<Answer> answers_;
  std::vector<DialogCall> calls_;
  ui::DialogProvider* previous_;
};

// Runs `fn` with the next modal window that opens while it lives (checked from a short timer,
// so `fn` runs inside that window's modal loop). If none opens within the time limit, or the
// object is destroyed first, the test fails. `fn` is to close the window; one still open a
// time limit later fails the test and is hidden, so a test never hangs on it.
class OnNextModal {
 public:
  explicit OnNextModal(std::function<void(QWidget* modal)> fn, int timeoutMs = 5000);
  ~OnNextModal();
  bool Ran() const { return ran_; }

 private:
  std::function<void(QWidget*)> fn_;
  QTimer timer_;
  QWidget* before_;
  QPointer<QWidget> modal_;
  int waited_ = 0;
  int timeoutMs_;
  bool ran_ = false;
};

}  // namespace testsupport
