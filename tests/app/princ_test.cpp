/*
 * Tests of the main window built over a data module that is not connected and an executable
 * directory of the test's own. They check its caption, menus, status bar and layout at several
 * sizes, and that F12, both menu items and a right-click reach the user command and the popup
 * menu. They also check how showing the window finds and reads opcoes.txt: a good file connects
 * the data module, while a bad or missing one brings a single information message and marks the
 * application terminated. Each test gets a new window in SetUp, and TearDown clears the globals
 * that showing it sets.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/UPrinc.h"
#include "common/UFuncao.h"
#include "data/UDM.h"
#include "support/dialogs.h"
#include "support/tempdb.h"
#include "support/widgets.h"

namespace {

using testsupport::ScriptedDialogs;

// The text every refused settings case expects; the cause goes to the message's details, not here.
const char* const kBadSettings =
    "Caminho do banco de dados de origem está incorreto, verifique as configurações no arquivo opcoes.txt";

// The main window, counting its menu command.
class Princ : public TFPrinc {
 public:
  // Counts each run of the user command instead of running the window's own, so the tests can tell
  // how many times it ran.
  void Usurio1Click() override { ++opened; }
  int opened = 0;
};

// A data module (not connected) and an executable directory of the test's own.
class MainWindowTest : public ::testing::Test {
 protected:
  // The executable directory points at the temporary one before DM and the window exist; the
  // window is created without being shown, so the settings are read only when a test shows it.
  void SetUp() override {
    ASSERT_TRUE(exeDir_.isValid());
    SetExecutableDir(exeDir_.path());
    DM = new TDM;
    ui::App()->CreateForm(main_, false);
  }
  // Clears ArqIni and CaminhoEXE, which showing the window sets, and the terminated flag a refused
  // settings file raises, so the next test starts from none.
  void TearDown() override {
    delete main_;
    delete DM;
    DM = nullptr;
    ArqIni.reset();
    CaminhoEXE.clear();
    SetExecutableDir(QString());
    ui::App()->ResetTerminated();
  }
  // %DB% and %DIR% become the temporary database's path and folder, so
  // "Database=%DIR%/nao_existe.fdb" names a file beside the database that does not exist.
  void WriteSettings(QString text) {
    text.replace("%DB%", db_.path()).replace("%DIR%", db_.dir());
    QFile f(exeDir_.filePath("opcoes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }

  QTemporaryDir exeDir_;
  testsupport::TempDatabase db_;
  ScriptedDialogs dialogs_;
  Princ* main_ = nullptr;
};

TEST_F(MainWindowTest, CaptionMenusAndStatusBar) {
  EXPECT_EQ(main_->Name(), "FPrinc");
  EXPECT_EQ(main_->Caption(), "Teste Orvo - Versão " + GetBuildInfo());
  EXPECT_TRUE(main_->windowState() & Qt::WindowMaximized);

  // The main menu holds just Cadastros1, which holds just Usurio1, and the popup holds just
  // Usuario1; both items carry the same caption and F12.
  ASSERT_EQ(main_->MainMenu1->Items(), QList<ui::MenuItem*>{main_->Cadastros1});
  EXPECT_EQ(main_->Cadastros1->Caption(), "Cadastro");
  ASSERT_EQ(main_->Cadastros1->Items(), QList<ui::MenuItem*>{main_->Usurio1});
  ASSERT_EQ(main_->PopupMenu1->Items(), QList<ui::MenuItem*>{main_->Usuario1});
  for (ui::MenuItem* item : {main_->Usurio1, main_->Usuario1}) {
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_EQ(item->Caption(), "Usuário");
    EXPECT_EQ(item->ShortCut(), QKeySequence(Qt::Key_F12));
  }
  // The lookup finds Usurio1 from a name in other letter case.
  EXPECT_EQ(main_->FindComponent("usurio1"), main_->Usurio1);
  // One empty line: the panel is there but not shown.
  EXPECT_EQ(main_->StatusBar1->PanelCount(), 1);
  EXPECT_TRUE(main_->StatusBar1->Panels(0)->isHidden());
  EXPECT_EQ(main_->StatusBar1->Panels(0)->width(), 50);

  // The menu along the top and the status bar along the bottom, at any size of the window.
  const int menuHeight = main_->MainMenu1->height();
  EXPECT_GT(menuHeight, 0);
  // The status bar is 19 pixels high at every size: at 300 by 200 it starts at y 181.
  for (const QSize size : {QSize(640, 480), QSize(300, 200), QSize(1024, 700)}) {
    SCOPED_TRACE(size.width());
    main_->SetClientSize(size.width(), size.height());
    EXPECT_EQ(main_->MainMenu1->geometry(), QRect(0, 0, size.width(), menuHeight));
    EXPECT_EQ(main_->StatusBar1->geometry(), QRect(0, size.height() - 19, size.width(), 19));
  }
}

TEST_F(MainWindowTest, F12RightClickAndBothItemsRunTheUserCommand) {
  // A good settings file, so showing the window connects without a message.
  WriteSettings("[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nCharacterSet=UTF8\n");
  testsupport::ShowActive(main_);
  // Both items have F12, but the window runs only the first enabled match, the main menu's, so the
  // count is 1, not 2.
  QTest::keyClick(main_, Qt::Key_F12);
  EXPECT_EQ(main_->opened, 1);
  // Triggering runs each item's handler once, taking the count from 1 to 3.
  main_->Usurio1->trigger();
  main_->Usuario1->trigger();
  EXPECT_EQ(main_->opened, 3);

  // A mouse context-menu event at (200, 200) in the window opens the popup menu there.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 200), main_->mapToGlobal(QPoint(200, 200)));
  QApplication::sendEvent(main_, &event);
  EXPECT_TRUE(main_->PopupMenu1->isVisible());
  main_->PopupMenu1->hide();
}

TEST_F(MainWindowTest, SettingsFile) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    bool connects;
    QStringList params;  // the connection's parameters when it connects
  };
  const QStringList usual{"Database=%DB%", "DriverID=FB", "CharacterSet=UTF8"};
  // Only Database, DriverID, CharacterSet, User_Name, LockTimeout and ServerTimeout with a value
  // are passed on: Port and an empty Password are dropped, while a LockTimeout that is no number
  // or a negative ServerTimeout refuses the file.
  const Case cases[] = {
      {"good file", "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nCharacterSet=UTF8\n", true, usual},
      {"keys and section in other letter case",
       "[configuracao]\nDATABASE=%DB%\ndriverid=FB\ncharacterset=UTF8\n", true, usual},
      {"empty password line",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nUser_Name=SYSDBA\nPassword=\n",
       true,
       {"Database=%DB%", "DriverID=FB", "User_Name=SYSDBA"}},
      {"no password line",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nUser_Name=SYSDBA\n",
       true,
       {"Database=%DB%", "DriverID=FB", "User_Name=SYSDBA"}},
      {"a seventh key", "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nCharacterSet=UTF8\nPort=3051\n", true,
       usual},
      {"lock time-out",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nLockTimeout=3\n",
       true,
       {"Database=%DB%", "DriverID=FB", "LockTimeout=3"}},
      {"lock time-out that is not a number",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nLockTimeout=dez\n",
       false,
       {}},
      {"server time-out",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nServerTimeout=0\n",
       true,
       {"Database=%DB%", "DriverID=FB", "ServerTimeout=0"}},
      {"negative server time-out",
       "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=FB\nServerTimeout=-5\n",
       false,
       {}},
      {"missing file", nullptr, false, {}},
      {"missing section", "[OUTRA]\nDatabase=%DB%\nDriverID=FB\n", false, {}},
      {"wrong path", "[CONFIGURACAO]\nDatabase=%DIR%/nao_existe.fdb\nDriverID=FB\n", false, {}},
      {"other driver", "[CONFIGURACAO]\nDatabase=%DB%\nDriverID=IB\n", false, {}},
      {"key spelled otherwise", "[CONFIGURACAO]\nData_base=%DB%\nDriverID=FB\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's file goes first, so a case without one really finds none.
    QFile::remove(exeDir_.filePath("opcoes.txt"));
    if (c.file) WriteSettings(c.file);
    DM->Connection->SetConnected(false);
    // Set before show, it must be gone from Params once the settings are read.
    DM->Connection->SetParam("Protocol", "TCPIP");  // designed parameters are discarded
    ui::App()->ResetTerminated();
    // Declared before show, because the message comes while the window shows.
    if (!c.connects) dialogs_.ExpectMessage();

    main_->show();
    EXPECT_EQ(CaminhoEXE, ExecutableDir());
    ASSERT_TRUE(ArqIni);
    EXPECT_EQ(ArqIni->FileName(), ExecutableDir() + "opcoes.txt");
    EXPECT_EQ(DM->Connection->Connected(), c.connects);
    if (c.connects) {
      EXPECT_EQ(dialogs_.Count(), 0);
      EXPECT_FALSE(ui::App()->Terminated());
      QStringList expected = c.params;
      // The expected parameters get the database path the same way the file did.
      expected.replaceInStrings("%DB%", db_.path());
      EXPECT_EQ(DM->Connection->Params(), expected);
    } else {
      ASSERT_EQ(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().text, QString(kBadSettings));
      EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtInformation);
      EXPECT_EQ(dialogs_.Last().buttons, ui::MsgDlgButtons::mbOK);
      EXPECT_FALSE(dialogs_.Last().detail.isEmpty());  // the cause, for the details area
      EXPECT_TRUE(ui::App()->Terminated());
    }
    main_->hide();
    dialogs_.Clear();
  }
}

TEST_F(MainWindowTest, TheCauseNamesTheWrongSetting) {
  WriteSettings("[CONFIGURACAO]\nDatabase=%DIR%/nao_existe.fdb\nDriverID=FB\n");
  dialogs_.ExpectMessage();
  main_->show();
  EXPECT_TRUE(dialogs_.Last().detail.contains("nao_existe.fdb"));
}

TEST_F(MainWindowTest, SettingsFoundInTheUsersFolderAndTheDetailsWhenThereAreNone) {
  QTemporaryDir places;
  ASSERT_TRUE(places.isValid());
  const QString user = places.filePath("config/orvo/"), system = places.filePath("etc/orvo/");
  // Looked in this order: the executable directory, the user's folder, then the system's.
  SetSettingsPlaces({exeDir_.path(), user, system});

  // Nothing anywhere: the same message, and the details say where it looked and what to run.
  dialogs_.ExpectMessage();
  main_->show();
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_EQ(dialogs_.Last().text, QString(kBadSettings));
  const QString detail = dialogs_.Last().detail;
  const QStringList expected{ExecutableDir() + "opcoes.txt", user + "opcoes.txt", system + "opcoes.txt"};
  // Each path must appear at or after the one before; indexOf gives -1 when missing, so the first
  // must simply be there and each later one at or past its predecessor's position.
  int at = 0;
  for (const QString& path : expected) {
    const int found = int(detail.indexOf(path));
    EXPECT_GT(found, at - 1) << path.toStdString() << " in order in:\n" << detail.toStdString();
    at = found;
  }
  EXPECT_TRUE(detail.contains("orvo-initdb")) << detail.toStdString();
  main_->hide();
  dialogs_.Clear();

  // In the user's folder: read from there.
  ASSERT_TRUE(QDir().mkpath(user));
  QFile f(user + "opcoes.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("[CONFIGURACAO]\nDatabase=%1\nDriverID=FB\n").arg(db_.path()).toUtf8());
  f.close();
  // Cleared, because the first show marked the application terminated.
  ui::App()->ResetTerminated();
  main_->show();
  EXPECT_EQ(dialogs_.Count(), 0);
  EXPECT_EQ(ArqIni->FileName(), user + "opcoes.txt");
  EXPECT_TRUE(DM->Connection->Connected());
}

}  // namespace
