/*
 * Gives the program its message, input and save-file dialogs through a replaceable DialogProvider.
 * MessageDlg, ShowMessage, InputQuery and SaveFileDialog all go through Dialogs(), which returns
 * the provider given to SetDialogProvider or, when none is set, a provider built on Qt's own
 * dialogs. That provider opens each dialog modally over the active modal widget or window. Before
 * each dialog it makes sure a translator is installed that gives Qt's own widget strings in
 * Portuguese. Its message box also copies what it shows to the clipboard on Ctrl+C.
 */
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHash>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace ui {

namespace {

// Portuguese texts for the few strings of Qt's own widgets that the operator sees.
class PortugueseTexts : public QTranslator {
 public:
  // A translator that loaded no file reports itself empty; this one keeps its texts in code, so it
  // reports that it has some.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    // Keyed by context and source text joined with a bar; the disambiguation and the plural count
    // are ignored. A string not in the table gives a null text, which Qt takes as no translation
    // and shows the English source.
    static const QHash<QByteArray, QString> texts = {
        {"QMessageBox|Show Details...", QStringLiteral("Mostrar detalhes")},
        {"QMessageBox|Hide Details...", QStringLiteral("Ocultar detalhes")},
        {"QPlatformTheme|OK", QStringLiteral("OK")},
        {"QPlatformTheme|Cancel", QStringLiteral("Cancelar")},
        {"QPlatformTheme|&Yes", QStringLiteral("&Sim")},
        {"QPlatformTheme|&No", QStringLiteral("&Não")},
        {"QPlatformTheme|Close", QStringLiteral("Fechar")},
        {"QLineEdit|&Undo", QStringLiteral("&Desfazer")},
        {"QLineEdit|&Redo", QStringLiteral("&Refazer")},
        {"QLineEdit|Cu&t", QStringLiteral("Recor&tar")},
        {"QLineEdit|&Copy", QStringLiteral("&Copiar")},
        {"QLineEdit|&Paste", QStringLiteral("Co&lar")},
        {"QLineEdit|Delete", QStringLiteral("Excluir")},
        {"QLineEdit|Select All", QStringLiteral("Selecionar tudo")},
        {"QFileDialog|Back", QStringLiteral("Voltar")},
        {"QFileDialog|Forward", QStringLiteral("Avançar")},
        {"QFileDialog|Parent Directory", QStringLiteral("Pasta acima")},
        {"QFileDialog|Create New Folder", QStringLiteral("Criar pasta")},
        {"QFileDialog|List View", QStringLiteral("Lista")},
        {"QFileDialog|Detail View", QStringLiteral("Detalhes")},
        {"QFileDialog|New Folder", QStringLiteral("Nova pasta")},
        {"QFileDialog|&New Folder", QStringLiteral("&Nova pasta")},
        {"QFileDialog|&Rename", QStringLiteral("&Renomear")},
        {"QFileDialog|&Delete", QStringLiteral("&Excluir")},
        {"QFileDialog|Show &hidden files", QStringLiteral("Mostrar arquivos &ocultos")},
        {"QFileDialog|My Computer", QStringLiteral("Computador")},
        {"QFileDialog|Recent Places", QStringLiteral("Locais recentes")},
        {"QFileDialog|All Files (*)", QStringLiteral("Todos os arquivos (*)")},
        {"QFileSystemModel|Name", QStringLiteral("Nome")},
        {"QFileSystemModel|Size", QStringLiteral("Tamanho")},
        {"QFileSystemModel|Type", QStringLiteral("Tipo")},
        {"QFileSystemModel|Kind", QStringLiteral("Tipo")},
        {"QFileSystemModel|Date Modified", QStringLiteral("Modificado em")},
        {"QFileSystemModel|Computer", QStringLiteral("Computador")},
    };
    // Example: context "QLineEdit" with source "&Copy" looks up "QLineEdit|&Copy" and gives
    // "&Copiar".
    return texts.value(QByteArray(context) + '|' + sourceText);
  }
};

// A message box that Ctrl+C copies (title, text and buttons), so that an operator can paste what
// the program said into a report.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Every key other than the copy shortcut, Escape and Enter included, keeps the message box's
    // usual handling.
    if (!event->matches(QKeySequence::Copy)) {
      QMessageBox::keyPressEvent(event);
      return;
    }
    const QString rule = QStringLiteral("---------------------------\n");
    QStringList buttonTexts;
    for (const QAbstractButton* b : buttons()) buttonTexts << b->text();
    // The copied text is a rule, the title, a rule, the message, a rule, the button texts three
    // spaces apart, and a closing rule; a yes/no box gives "Sim   Não" on its button line.
    QGuiApplication::clipboard()->setText(rule + windowTitle() + '\n' + rule + text() + '\n' + rule +
                                          buttonTexts.join(QStringLiteral("   ")) + '\n' + rule);
    // Accepting the event stops the copy key from reaching the parent.
    event->accept();
  }
};

// A modal dialog comes first, so that a message raised from inside it opens above it. With no
// active window this gives null and the dialog opens as a top-level window.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

class QtDialogs : public DialogProvider {
 public:
  int Message(const MessageRequest& request) override {
    InstallPortugueseTexts();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.kind) {
      case MsgDlgType::mtWarning:
        icon = QMessageBox::Warning;
        break;
      case MsgDlgType::mtError:
        icon = QMessageBox::Critical;
        break;
      case MsgDlgType::mtInformation:
        icon = QMessageBox::Information;
        break;
      case MsgDlgType::mtConfirmation:
        icon = QMessageBox::Question;
        break;
      case MsgDlgType::mtCustom:
        break;
    }
    // A lone carriage return separates lines in the program's texts.
    QString text = request.text;
    // The pair is replaced first: "a\r\nb" becomes "a\nb", whereas replacing the lone carriage
    // returns first would give "a\n\nb", an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    MessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::NoButton, DialogParent());
    // Plain text, so that angle brackets or ampersands in a message show as typed.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    // Every button set other than yes/no gets the single OK button.
    if (request.buttons == MsgDlgButtons::mbYesNo) {
      yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
      box.setDefaultButton(yes);
      // Escape or closing the window counts as No.
      box.setEscapeButton(no);
    } else {
      ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
      box.setDefaultButton(ok);
      box.setEscapeButton(ok);
    }
    if (!request.detail.isEmpty()) box.setDetailedText(request.detail);
    box.exec();
    const auto* clicked = box.clickedButton();
    if (yes && clicked == yes) return mrYes;
    // In a yes/no box, anything but a click on Sim (Não, Escape, closing the window) gives mrNo;
    // an OK box always gives mrOk.
    if (no) return mrNo;
    return mrOk;
  }

  // The value is both the initial text and the result; it is left unchanged when the operator
  // cancels.
  bool Input(const QString& caption, const QString& prompt, QString& value) override {
    InstallPortugueseTexts();
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
  }

  bool SaveFile(const QString& caption, const QString& filter, QString& path) override {
    InstallPortugueseTexts();
    // Qt's own dialog, the same on every desktop, with its labels in Portuguese.
    QFileDialog dialog(DialogParent(), caption, path, filter);
    // An existing file is chosen without asking, so any overwrite question is left to the caller.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Selecting the path fills the file name box with it and opens its folder.
    dialog.selectFile(path);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Salvar"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    // On a cancel, or when no file was chosen, path keeps the value it came in with.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first();
    return true;
  }
};

QtDialogs& QtProvider() {
  // Built on first use.
  static QtDialogs provider;
  return provider;
}

// Null means the Qt provider is used.
DialogProvider* current = nullptr;

}  // namespace

// A provider that does not override SaveFile reports every save as cancelled.
bool DialogProvider::SaveFile(const QString&, const QString&, QString&) { return false; }

DialogProvider& Dialogs() { return current ? *current : QtProvider(); }

// The previous provider is returned so that a caller can restore it afterwards.
DialogProvider* SetDialogProvider(DialogProvider* provider) {
  DialogProvider* previous = current;
  current = provider;
  return previous;
}

int MessageDlg(const QString& text, MsgDlgType kind, MsgDlgButtons buttons, const QString& detail) {
  return Dialogs().Message({text, kind, buttons, detail});
}

// No icon and only OK, so the result is not needed.
void ShowMessage(const QString& text) { MessageDlg(text, MsgDlgType::mtCustom, MsgDlgButtons::mbOK); }

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  return Dialogs().Input(caption, prompt, value);
}

bool SaveFileDialog(const QString& caption, const QString& filter, QString& path) {
  return Dialogs().SaveFile(caption, filter, path);
}

void InstallPortugueseTexts() {
  static PortugueseTexts* texts = nullptr;
  // Before the application object exists nothing is installed, and the next call tries again. Once
  // installed, the translator belongs to the application object and is never installed a second
  // time.
  if (texts || !QCoreApplication::instance()) return;
  texts = new PortugueseTexts;
  texts->setParent(QCoreApplication::instance());
  QCoreApplication::installTranslator(texts);
}

}  // namespace ui
