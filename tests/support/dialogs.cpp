/*
 * ScriptedDialogs installs itself as the dialog provider while it lives, then puts back the one it
 * replaced. Tests queue answers in order; each message, input or save-file request records a
 * DialogCall and consumes the front answer only if its kind matches. On a mismatch it fails the
 * test and returns a fallback, leaving the queue as it was. Answers left over at destruction also
 * fail. OnNextModal polls every 5 ms for a modal widget other than the one active when it was
 * made, runs the callback on it once, then checks that it closes within the time-out.
 */
#include "support/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace testsupport {

namespace {
// Any value outside the listed cases gives "?".
const char* KindName(ui::MsgDlgType kind) {
  switch (kind) {
    case ui::MsgDlgType::mtWarning:
      return "warning";
    case ui::MsgDlgType::mtError:
      return "error";
    case ui::MsgDlgType::mtInformation:
      return "information";
    case ui::MsgDlgType::mtConfirmation:
      return "confirmation";
    case ui::MsgDlgType::mtCustom:
      return "plain";
  }
  return "?";
}
}  // namespace

// previous_ holds the provider that SetDialogProvider reports it replaced, for the destructor to
// put back.
ScriptedDialogs::ScriptedDialogs() : previous_(ui::SetDialogProvider(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
  ui::SetDialogProvider(previous_);
  if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " queued dialog answer(s) were never asked for";
}

void ScriptedDialogs::ExpectMessage(int answer) { answers_.push_back({Kind::Message, answer, false, {}}); }

void ScriptedDialogs::ExpectInput(bool ok, const QString& text) {
  answers_.push_back({Kind::Input, 0, ok, text});
}

void ScriptedDialogs::ExpectSaveFile(bool ok, const QString& path) {
  answers_.push_back({Kind::File, 0, ok, path});
}

// With no calls, fails the test and returns an empty DialogCall, so the caller can still read its
// fields.
const DialogCall& ScriptedDialogs::Last() const {
  static const DialogCall none;
  if (calls_.empty()) {
    ADD_FAILURE() << "no dialog was shown";
    return none;
  }
  return calls_.back();
}

QStringList ScriptedDialogs::Texts() const {
  QStringList texts;
  // One text per call: the prompt for inputs, the caption for file dialogs, and the message text
  // otherwise.
  for (const auto& c : calls_) texts << (c.input ? c.prompt : c.file ? c.caption : c.text);
  return texts;
}

int ScriptedDialogs::Message(const ui::MessageRequest& request) {
  DialogCall call;
  call.kind = request.kind;
  call.buttons = request.buttons;
  call.text = request.text;
  call.detail = request.detail;
  calls_.push_back(call);
  // For an unexpected box, Yes/No boxes get No and the others get OK. A queued answer of another
  // kind stays queued.
  const int fallback = request.buttons == ui::MsgDlgButtons::mbYesNo ? ui::mrNo : ui::mrOk;
  if (answers_.empty() || answers_.front().kind != Kind::Message) {
    ADD_FAILURE() << "unexpected " << KindName(request.kind) << " message box: " << request.text.toStdString()
                  << (request.detail.isEmpty() ? "" : " [" + request.detail.toStdString() + "]");
    return fallback;
  }
  const Answer a = answers_.front();
  answers_.pop_front();
  return a.button;
}

bool ScriptedDialogs::Input(const QString& caption, const QString& prompt, QString& value) {
  DialogCall call;
  call.input = true;
  call.caption = caption;
  call.prompt = prompt;
  call.value = value;
  calls_.push_back(call);
  if (answers_.empty() || answers_.front().kind != Kind::Input) {
    ADD_FAILURE() << "unexpected input dialog: " << caption.toStdString() << " / " << prompt.toStdString();
    return false;
  }
  const Answer a = answers_.front();
  answers_.pop_front();
  // On a cancelled answer, value keeps what the caller passed in.
  if (a.ok) value = a.text;
  return a.ok;
}

bool ScriptedDialogs::SaveFile(const QString& caption, const QString& filter, QString& path) {
  DialogCall call;
  call.file = true;
  call.caption = caption;
  // The file filter is recorded in the prompt field.
  call.prompt = filter;
  call.value = path;
  calls_.push_back(call);
  if (answers_.empty() || answers_.front().kind != Kind::File) {
    ADD_FAILURE() << "unexpected file dialog: " << caption.toStdString() << " / " << path.toStdString();
    return false;
  }
  const Answer a = answers_.front();
  answers_.pop_front();
  if (a.ok) path = a.text;
  return a.ok;
}

// before_ is taken at construction, so a modal window that is already open is not mistaken for the
// next one.
OnNextModal::OnNextModal(std::function<void(QWidget*)> fn, int timeoutMs)
    : fn_(std::move(fn)), before_(QApplication::activeModalWidget()), timeoutMs_(timeoutMs) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // After the callback, waited_ restarts from 0 and counts until the window closes or the
    // time-out hides it.
    if (ran_) {
      // The callback was to close the window; one still open would hang the test.
      waited_ += timer_.interval();
      if (!modal_ || !modal_->isVisible()) {
        timer_.stop();
      } else if (waited_ >= timeoutMs_) {
        timer_.stop();
        ADD_FAILURE() << "the modal window is still open " << timeoutMs_ << " ms after the callback";
        modal_->hide();
      }
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != before_ && modal->isVisible()) {
      ran_ = true;
      modal_ = modal;
      waited_ = 0;
      fn_(modal);
      return;
    }
    waited_ += timer_.interval();
    if (waited_ >= timeoutMs_) {
      timer_.stop();
      ADD_FAILURE() << "no modal window opened within " << timeoutMs_ << " ms";
    }
  });
  timer_.start();
}

// Fails only if the callback never ran and the timer has not already reported its time-out, so the
// same miss is not reported twice.
OnNextModal::~OnNextModal() {
  timer_.stop();
  if (!ran_ && waited_ < timeoutMs_) ADD_FAILURE() << "no modal window opened";
}

}  // namespace testsupport
