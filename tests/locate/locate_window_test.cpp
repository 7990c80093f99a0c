#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/UFuncaoForms.h"
#include "data/export.h"
#include "forms/formtest.h"
#include "forms/locate/UExportar.h"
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
  // Waits until the grid and the count show what the entry says.
  static void Refreshed(TFLocalizar* dialog) {
    QTRY_VERIFY(!dialog->tmAtualizar->isActive() && !dialog->tmContar->isActive());
  }
  // Types into the entry and waits for the grid to show `rows` rows.
  static void Type(TFLocalizar* dialog, const QString& text, int rows) {
    QTest::keyClicks(dialog->EdLocalizar, text);
    Refreshed(dialog);
    EXPECT_EQ(dialog->Linhas(), rows) << text.toStdString();
  }
  static QString Count(TFLocalizar* dialog) { return dialog->StatusBar1->Panels(3)->text(); }
  QString Shown() { return FCadUsuario->LabInfo->Caption(); }
};

TEST_F(LocateWindowTest, CtrlLTypeDownEnterShowsTheChosenUser) {
  ASSERT_EQ(Shown(), "4 - ZECA");
  Locate([&](TFLocalizar* dialog) {
    EXPECT_EQ(dialog->Caption(), "Localizar");
    EXPECT_EQ(dialog->StatusBar1->Panels(0)->text(), "Enter - Ir");
    EXPECT_EQ(dialog->StatusBar1->Panels(1)->text(), "Ctrl+E - Exportar");
    EXPECT_EQ(dialog->StatusBar1->Panels(2)->text(), "Esc - Fechar");
    // The entry along the top, the status bar along the bottom, the grid in between, at any size.
    for (const QSize size : {QSize(640, 420), QSize(900, 600), QSize(400, 200), QSize(640, 420)}) {
      SCOPED_TRACE(size.width());
      dialog->SetClientSize(size.width(), size.height());
      EXPECT_EQ(dialog->pnEntrada->geometry(), QRect(0, 0, size.width(), 40));
      EXPECT_EQ(dialog->GrLocalizar->geometry(), QRect(0, 40, size.width(), size.height() - 40 - 19));
      EXPECT_EQ(dialog->StatusBar1->geometry(), QRect(0, size.height() - 19, size.width(), 19));
    }
    QStringList titles;
    for (int c = 0; c < dialog->GrLocalizar->model()->columnCount(); ++c)
      titles << dialog->GrLocalizar->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Código", "Nome", "E-mail", "Usuário"}));
    // The empty entry lists everyone, by name.
    Refreshed(dialog);
    EXPECT_EQ(dialog->Linhas(), 4);
    EXPECT_EQ(Count(dialog), QStringLiteral("4 usuários"));
    Type(dialog, "joao", 1);
    EXPECT_EQ(dialog->Valor(0, 1).toString(), QStringLiteral("JOÃO D'ÁVILA"));
    EXPECT_EQ(Count(dialog), QStringLiteral("1 usuário"));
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
    const QPoint row = dialog->GrLocalizar->visualRect(dialog->GrLocalizar->model()->index(0, 1)).center();
    QTest::mouseClick(dialog->GrLocalizar->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(dialog->GrLocalizar->viewport(), Qt::LeftButton, {}, row);
  });
  EXPECT_EQ(dialogs_.Last().text, QStringLiteral("O registro escolhido não existe mais."));
  EXPECT_EQ(Shown(), "4 - ZECA");
  EXPECT_EQ(DM->cdsUsuarioUSU_COD->AsInteger(), 4);
  EXPECT_EQ(NavState(FCadUsuario), "PA--");
}

TEST_F(LocateWindowTest, EnterInTheEntryGoesStraightToTheFirstRow) {
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "beto", 1);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(Shown(), "2 - BETO");
  // At once, also before the pause after the typing has passed; a surname finds the name.
  Locate([&](TFLocalizar* dialog) {
    Refreshed(dialog);
    QTest::keyClicks(dialog->EdLocalizar, QStringLiteral("avila"));
    ASSERT_TRUE(dialog->tmAtualizar->isActive());
    Key(dialog, Qt::Key_Enter);
  });
  EXPECT_EQ(Shown(), QStringLiteral("3 - JOÃO D'ÁVILA"));
  EXPECT_EQ(NavState(FCadUsuario), "PAXU");
  // Nothing matches: Enter stays, the count says so.
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "xyz", 0);
    EXPECT_EQ(Count(dialog), QStringLiteral("Nenhum usuário encontrado"));
    Key(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    Key(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(Shown(), QStringLiteral("3 - JOÃO D'ÁVILA"));
}

TEST_F(LocateWindowTest, TheGridFetchesTheNextPageAsTheOperatorGoesDown) {
  db_.Exec(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN WHILE (I < 220) DO BEGIN "
      "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) "
      "VALUES (:I, 'MARIA ' || :I, 'm' || :I || '@orvo.com', 'USER'); I = I + 1; END END");
  Locate([&](TFLocalizar* dialog) {
    Type(dialog, "maria", 50);
    EXPECT_EQ(Count(dialog), QStringLiteral("120 usuários"));
    Key(dialog, Qt::Key_Down);
    ASSERT_EQ(dialog->focusWidget(), dialog->GrLocalizar);
    // Ctrl+End goes to the last row held, and the grid reads the next page after it.
    Key(dialog, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(dialog->Linhas(), 100);
    EXPECT_EQ(dialog->Valor(99, 0).toInt(), 199);
    Key(dialog, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(dialog->Linhas(), 120);
    EXPECT_EQ(dialog->GrLocalizar->currentIndex().row(), 99);
    // PgDn on to the end; nothing more is read.
    for (int i = 0; i < 5; ++i) Key(dialog, Qt::Key_PageDown);
    EXPECT_EQ(dialog->GrLocalizar->currentIndex().row(), 119);
    EXPECT_EQ(dialog->Linhas(), 120);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(Shown(), "219 - MARIA 219");
}

TEST(LocateCount, AsTheStatusBarSaysIt) {
  const struct {
    qint64 count;
    const char* text;
  } cases[] = {{0, "Nenhum usuário encontrado"}, {1, "1 usuário"},           {2, "2 usuários"},
               {1234, "1.234 usuários"},         {10000, "10.000 usuários"}, {10001, "mais de 10.000"}};
  for (const auto& c : cases)
    EXPECT_EQ(TFLocalizar::TextoContagem(c.count, QStringLiteral("usuário")), QString::fromUtf8(c.text))
        << c.count;
}

TEST_F(LocateWindowTest, ExportsTheMatchesToTheFileTheOperatorChooses) {
  db_.Exec("UPDATE USUARIO SET USU_SENHA = 'SEGREDO', USU_NOME = '=SOMA(1;2)' WHERE USU_COD = 4");
  QTemporaryDir dir;
  // A name without the extension gets it.
  dialogs_.ExpectSaveFile(true, dir.filePath("lista"));
  dialogs_.ExpectMessage();
  Locate([&](TFLocalizar* dialog) {
    Refreshed(dialog);
    QTest::keyClicks(dialog->EdLocalizar, QStringLiteral("jo"));  // exported without waiting for the grid
    Key(dialog, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialog->Linhas(), 1);
    Key(dialog, Qt::Key_Escape);
  });
  ASSERT_EQ(dialogs_.Count(), 2);
  EXPECT_EQ(dialogs_.Calls()[0].caption, "Exportar");
  EXPECT_EQ(dialogs_.Calls()[0].prompt, "Arquivos CSV (*.csv)");
  EXPECT_EQ(dialogs_.Calls()[0].value, QDir::home().filePath("usuarios.csv"));
  const QString path = dir.filePath("lista.csv");
  EXPECT_EQ(dialogs_.Last().text, QStringLiteral("Exportação concluída: 1 usuário em \"%1\".").arg(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(),
            ("\xEF\xBB\xBF" +
             QStringLiteral("Código;Nome;Usuário;E-mail;Painel;Criação;Última atualização;Status\r\n"
                            "3;JOÃO D'ÁVILA;JDAVILA;joao@orvo.com;USER;02/01/2020;;SIM\r\n")
                 .toUtf8())
                .toStdString());
  f.close();

  // Everyone, into the same file: the operator is asked first, and No leaves it as it was.
  dialogs_.Clear();
  dialogs_.ExpectSaveFile(true, path);
  dialogs_.ExpectMessage(ui::mrNo);
  dialogs_.ExpectSaveFile(true, path);
  dialogs_.ExpectMessage(ui::mrYes);
  dialogs_.ExpectMessage();
  Locate([&](TFLocalizar* dialog) {
    Refreshed(dialog);
    Key(dialog, Qt::Key_E, Qt::ControlModifier);
    Key(dialog, Qt::Key_E, Qt::ControlModifier);
    Key(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(dialogs_.Calls()[1].text,
            QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(path));
  EXPECT_EQ(dialogs_.Last().text, QStringLiteral("Exportação concluída: 4 usuários em \"%1\".").arg(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray all = f.readAll();
  EXPECT_EQ(all.count("\r\n"), 5);
  EXPECT_TRUE(all.contains("\r\n4;\"'=SOMA(1;2)\";ZECA;")) << all.toStdString();
  EXPECT_FALSE(all.contains("SEGREDO"));
}

// "Cancelar" while the export runs: no file, and the one of that name as it was.
TEST_F(LocateWindowTest, CancellingTheExportLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("usuarios.csv");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("anterior");
  old.close();
  data::Locator locator(DM->Connection, {"USUARIO", "USU_COD", "USU_NOME", {"USU_NOME"}, {}, {}});
  data::CsvExport exportacao(locator, QString(), {"Código", "Nome"}, path, 1);
  TFExportar progresso(exportacao, QStringLiteral("usuários"));
  // As soon as the first user is written, the operator presses Cancelar.
  QObject::connect(progresso.PbExportar, &QProgressBar::valueChanged, [&](int value) {
    if (value > 0) ui::Click(progresso.btCancelar);
  });
  EXPECT_EQ(progresso.ShowModal(), ui::mrCancel);
  EXPECT_TRUE(progresso.Erro.isEmpty());
  EXPECT_EQ(exportacao.Written(), 1);
  EXPECT_EQ(exportacao.Total(), 4);
  EXPECT_EQ(progresso.LabExportar->Caption(), QStringLiteral("Exportando 1 de 4 usuários…"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"usuarios.csv"});
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("anterior"));
}

}  // namespace
