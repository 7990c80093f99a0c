#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include "common/UFuncaoForms.h"
#include "forms/formtest.h"
#include "forms/locate/ULocalizar.h"
#include "forms/users/UCadUsuario.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

using formtest::NavState;

// The user window as the main window opens it, shown and active, on users 1 ANA, 2 BETO,
// 3 JOÃO D'ÁVILA and 4 ZECA; it opens on the last one.
class LocateWindowTest : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    db_.InsertUser(1, "ANA", "ana@orvo.com", "ANA");
    db_.InsertUser(2, "BETO", "beto@orvo.com", "BETO");
    db_.InsertUser(3, QStringLiteral("JOÃO D'ÁVILA"), "joao@orvo.com", "JDAVILA");
    db_.InsertUser(4, "ZECA", "zeca@orvo.com", "ZECA");
    testsupport::OpenUsersWindow();
  }
  void TearDown() override {
    testsupport::CloseUsersWindow();
    FormTest::TearDown();
  }
  static void Key(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key), mods);
  }
  // Ctrl+L on the user window; `inDialog` runs while the dialog is open and is to close it.
  void Locate(const std::function<void(TFLocalizar*)>& inDialog) {
    testsupport::OnNextModal session([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFLocalizar*>(modal);
      ASSERT_NE(dialog, nullptr) << "the modal window is not the locate dialog";
      inDialog(dialog);
    });
    Key(FCadUsuario, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(session.Ran());
  }
  // Types into the entry and waits for the grid to show `rows` rows.
  static void Type(TFLocalizar* dialog, const QString& text, int rows) {
    QTest::keyClicks(dialog->EdLocalizar, text);
    for (int waited = 0; waited < 3000 && dialog->GrLocalizar->rowCount() != rows; waited += 20)
      QTest::qWait(20);
    EXPECT_EQ(dialog->GrLocalizar->rowCount(), rows) << text.toStdString();
  }
  QString Shown() { return FCadUsuario->LabInfo->Caption(); }
};

TEST_F(LocateWindowTest, CtrlLTypeDownEnterShowsTheChosenUser) {
  ASSERT_EQ(Shown(), "4 - ZECA");
  Locate([&](TFLocalizar* dialog) {
    EXPECT_EQ(dialog->Caption(), "Localizar");
    EXPECT_EQ(dialog->StatusBar1->Panels(0)->text(), "Enter - Ir");
    EXPECT_EQ(dialog->StatusBar1->Panels(1)->text(), "Esc - Fechar");
    QStringList titles;
    for (int c = 0; c < dialog->GrLocalizar->columnCount(); ++c)
      titles << dialog->GrLocalizar->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titles, QStringList({"Código", "Nome", "E-mail", "Usuário"}));
    Type(dialog, "joao", 1);
    EXPECT_EQ(dialog->GrLocalizar->item(0, 1)->text(), QStringLiteral("JOÃO D'ÁVILA"));
    Key(dialog, Qt::Key_Down);
    EXPECT_EQ(dialog->focusWidget(), dialog->GrLocalizar);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(DM->cdsUsuarioUSU_COD->AsInteger(), 3);
  EXPECT_EQ(FCadUsuario->dbPadrao->text(), QStringLiteral("JOÃO D'ÁVILA"));
  EXPECT_EQ(Shown(), QStringLiteral("3 - JOÃO D'ÁVILA"));
  EXPECT_EQ(NavState(FCadUsuario), "PAXU");
  EXPECT_TRUE(FCadUsuario->Localizar1->isEnabled());

  // The first user: First and Previous off, as after a move there.
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "1", 1);
    Key(dialog, Qt::Key_Down);
    Key(dialog, Qt::Key_Enter);
  });
  EXPECT_EQ(Shown(), "1 - ANA");
  EXPECT_EQ(NavState(FCadUsuario), "--XU");

  // Esc leaves the window where it was.
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "zeca", 1);
    Key(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(Shown(), "1 - ANA");
  EXPECT_EQ(NavState(FCadUsuario), "--XU");
  EXPECT_EQ(dialogs_.Count(), 0);
}

TEST_F(LocateWindowTest, NothingHappensInEditMode) {
  ASSERT_TRUE(FCadUsuario->Localizar1->isEnabled());
  Key(FCadUsuario, Qt::Key_F3);
  ASSERT_TRUE(FCadUsuario->pnPesquisa->isHidden());
  EXPECT_FALSE(FCadUsuario->Localizar1->isEnabled());
  // A dialog opened by the key would hold the key press in its modal run (or, opened later, the
  // events that follow it): noted and closed.
  bool opened = false;
  QTimer guard;
  guard.setInterval(5);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = true;
      modal->close();
    }
  });
  guard.start();
  Key(FCadUsuario, Qt::Key_L, Qt::ControlModifier);
  QCoreApplication::processEvents();
  guard.stop();
  EXPECT_FALSE(opened) << "Ctrl+L opened a dialog in edit mode";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Shown(), "4 - ZECA");
  Key(FCadUsuario, Qt::Key_F5);
  EXPECT_TRUE(FCadUsuario->Localizar1->isEnabled());
}

TEST_F(LocateWindowTest, AUserDeletedAfterTheSearchIsReportedAndTheWindowStays) {
  dialogs_.ExpectMessage();
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "beto", 1);
    db_.Exec("DELETE FROM USUARIO WHERE USU_COD = 2");  // another desk
    // A double click on the row, as the operator makes it: press, release, press, double click.
    const QPoint row = dialog->GrLocalizar->visualItemRect(dialog->GrLocalizar->item(0, 1)).center();
    QTest::mouseClick(dialog->GrLocalizar->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(dialog->GrLocalizar->viewport(), Qt::LeftButton, {}, row);
  });
  EXPECT_EQ(dialogs_.Last().text, QStringLiteral("O registro escolhido não existe mais."));
  EXPECT_EQ(Shown(), "4 - ZECA");
  EXPECT_EQ(DM->cdsUsuarioUSU_COD->AsInteger(), 4);
  EXPECT_EQ(NavState(FCadUsuario), "PA--");
}

}  // namespace
