// The real message box and input dialog, driven on the offscreen platform.

#include "support/dialogs.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/ui/ui.h"

namespace {

using testsupport::OnNextModal;

// Collects the text of the visible buttons with the '&' mnemonic markers removed, then sorts it,
// so that tests can compare button sets without depending on the order the dialog lays them out
// in.
QStringList ButtonTexts(QWidget* dialog) {
  QStringList texts;
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->isVisible()) texts << b->text().remove('&');
  texts.sort();
  return texts;
}

// Matches on the stripped text whatever the button's visibility. When no button matches, it
// records a non-fatal failure and returns null, so callers guard each click with an if.
QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text().remove('&') == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// Each pass installs a fresh handler for the next modal box, presses one button and expects
// MessageDlg to return that button's result. SCOPED_TRACE tags any failure with the button that
// was pressed.
TEST(QtDialogs, ConfirmationHasPortugueseYesAndNoAndReturnsThePressedButton) {
  struct Case {
    const char* press;
    int result;
  };
  for (const Case& c : {Case{"Sim", ui::mrYes}, Case{"Não", ui::mrNo}}) {
    SCOPED_TRACE(c.press);
    // The handler is set up before MessageDlg, because the modal call does not return until a
    // button ends the box.
    OnNextModal press([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), "Tem certeza que deseja excluir o registro?");
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
      EXPECT_EQ(ButtonTexts(box), (QStringList{"Não", "Sim"}));
      // fromUtf8 is needed because the press text is a narrow literal holding a non-ASCII letter.
      if (auto* b = ButtonNamed(box, QString::fromUtf8(c.press))) b->click();
    });
    EXPECT_EQ(ui::MessageDlg("Tem certeza que deseja excluir o registro?", ui::MsgDlgType::mtConfirmation,
                             ui::MsgDlgButtons::mbYesNo),
              c.result);
  }
}

TEST(QtDialogs, InformationWithDetailsShowsThemBehindAPortugueseButton) {
  OnNextModal press([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->detailedText(), "O banco de dados \"/x.fdb\" não existe");
    // "Mostrar detalhes" is the button that toggles the detailed text.
    EXPECT_EQ(ButtonTexts(box), (QStringList{"Mostrar detalhes", "OK"}));
    if (auto* b = ButtonNamed(box, "OK")) b->click();
  });
  EXPECT_EQ(ui::MessageDlg("Caminho incorreto", ui::MsgDlgType::mtInformation, ui::MsgDlgButtons::mbOK,
                           "O banco de dados \"/x.fdb\" não existe"),
            ui::mrOk);
}

TEST(QtDialogs, PlainMessageHasNoIconAndACarriageReturnBreaksTheLine) {
  OnNextModal press([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->text(), "linha 1\nErro: linha 2");
    // There is no button to press here, so closing the box must end ShowMessage.
    box->close();  // the close box counts as OK
  });
  // The \r is expected to reach the box as \n.
  ui::ShowMessage("linha 1\rErro: linha 2");
}

TEST(QtDialogs, InputQueryReturnsTheTypedTextOnlyWhenConfirmed) {
  QString value;
  OnNextModal type([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Título");
    EXPECT_EQ(dialog->labelText(), "Informe o Título:");
    EXPECT_EQ(ButtonTexts(dialog), (QStringList{"Cancelar", "OK"}));
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The spaces are typed on purpose: the expected value keeps them, so InputQuery does not trim
    // its result.
    QTest::keyClicks(edit, " Contatos ");
    if (auto* b = ButtonNamed(dialog, "OK")) b->click();
  });
  EXPECT_TRUE(ui::InputQuery("Título", "Informe o Título:", value));
  EXPECT_EQ(value, " Contatos ");

  // The text typed before Cancel must not reach value, which keeps the earlier " Contatos ".
  OnNextModal cancel([](QWidget* modal) {
    QTest::keyClicks(modal->findChild<QLineEdit*>(), "outro");
    if (auto* b = ButtonNamed(modal, "Cancelar")) b->click();
  });
  EXPECT_FALSE(ui::InputQuery("Título", "Informe o Título:", value));
  EXPECT_EQ(value, " Contatos ");
}

}  // namespace
