#pragma once

// Message boxes, the input dialog and the dialog for a file's name. Every one goes through one
// replaceable provider: the program uses Qt's dialogs with Portuguese texts, tests install a
// scripted provider that answers as told and records what was asked.

#include <QString>

namespace ui {

// Kind of message box: the icon it shows. mtCustom has no icon.
enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Buttons of a message box.
enum class MsgDlgButtons { mbOK, mbYesNo };

// Modal results: the button that closed a message box, or how a window's modal run ended.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

struct MessageRequest {
  QString text;
  MsgDlgType kind = MsgDlgType::mtInformation;
  MsgDlgButtons buttons = MsgDlgButtons::mbOK;
  QString detail;  // shown in the box's details area; empty for none
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // Shows a modal message box; returns mrOk, mrYes or mrNo.
  virtual int Message(const MessageRequest& request) = 0;
  // Asks for a text; `value` holds the initial text and, when the operator confirms, the answer.
  virtual bool Input(const QString& caption, const QString& prompt, QString& value) = 0;
  // Asks for the name of a file to write, of the kind `filter` names ("Arquivos CSV (*.csv)");
  // `path` holds the name proposed and, when the operator confirms, the one chosen. It does not
  // ask about replacing a file that exists: the caller does, in its own words. A provider that
  // has no such dialog answers as an operator who cancels.
  virtual bool SaveFile(const QString& caption, const QString& filter, QString& path);
};

// The provider in use (the Qt one unless replaced).
DialogProvider& Dialogs();
// Installs a provider and returns the previous one; nullptr restores the Qt one. The provider
// is not owned.
DialogProvider* SetDialogProvider(DialogProvider* provider);

// A modal message box; returns the button pressed (mrOk, mrYes or mrNo).
int MessageDlg(const QString& text, MsgDlgType kind, MsgDlgButtons buttons, const QString& detail = {});
// A plain message box (no icon) with an OK button.
void ShowMessage(const QString& text);
// The input dialog: caption, prompt and an editable text. True when the operator confirmed;
// `value` then holds the text typed, otherwise it is left unchanged.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// The dialog that asks for the name of a file to write (see DialogProvider::SaveFile).
bool SaveFileDialog(const QString& caption, const QString& filter, QString& path);

// Installs the Portuguese texts of Qt's own dialogs and context menus (details button of the
// message box, an edit's context menu). Safe to call again.
void InstallPortugueseTexts();

}  // namespace ui
