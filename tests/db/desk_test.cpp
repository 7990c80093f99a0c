// The user window on the data layer when the database does not go along: a row another desk
// holds, a commit the database refuses, a server that goes away and comes back, and a window
// that idles without holding record versions back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/locate/ULocalizar.h"
#include "forms/users/UCadUsuario.h"
#include "lookup/UPesquisaIBO.h"
#include "platform/ui/handler.h"
#include "platform/ui/serverwait.h"
#include "support/dialogs.h"
#include "support/fbserver.h"
#include "support/monitor.h"
#include "support/privateserver.h"
#include "support/tempdb.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

using testsupport::Press;
using testsupport::TempDatabase;

const QString kRefusedSave = QStringLiteral("Não foi possível gravar o registro!\rErro: ");
const QString kLost = QStringLiteral("A conexão com o banco de dados foi perdida");

// The data module connected to a given database, and the user window as the main window opens it.
class DeskTest : public ::testing::Test {
 protected:
  void SetUp() override { SetExecutableDir(exeDir_.path()); }
  void TearDown() override {
    testsupport::CloseUsersWindow();
    delete DM;
    DM = nullptr;
    SetExecutableDir(QString());
  }
  // Users 1 "ANA", 2 "BETO" and 3 "CAIO"; the generator goes on after them.
  static void Seed(TempDatabase& database) {
    database.InsertUser(1, "ANA", "ana@orvo.com", "ANA");
    database.InsertUser(2, "BETO", "beto@orvo.com", "BETO");
    database.InsertUser(3, "CAIO", "caio@orvo.com", "CAIO");
    database.Exec("ALTER SEQUENCE GEN_USUARIO RESTART WITH 3");
  }
  void Connect(TempDatabase& database, int lockTimeout = 10) {
    database_ = &database;
    DM = new TDM;
    database.Configure(*DM->Connection);
    DM->Connection->SetParam("LockTimeout", QString::number(lockTimeout));
    DM->Connection->Open();
  }
  TFCadUsuario* OpenUsers() { return testsupport::OpenUsersWindow(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    testsupport::PressKeyOnFocus(FCadUsuario, key, mods);
  }
  void Fill(const QString& text) { testsupport::FillFocused(text); }
  bool InEditMode() const { return FCadUsuario->pnPesquisa->isHidden(); }
  // The name stored for a code, read through the database's own connection.
  QString Name(int code) {
    return database_->Scalar("select USU_NOME from USUARIO where USU_COD = ?", {code}).toString();
  }
  qint64 AttachmentId() {
    db::SqlQuery q;
    q.SetConnection(DM->Connection);
    q.SQL << "select CURRENT_CONNECTION from RDB$DATABASE";
    q.Open();
    return q.Fields(0)->AsLargeInt();
  }

  QTemporaryDir exeDir_;
  testsupport::ScriptedDialogs dialogs_;
  TempDatabase* database_ = nullptr;
};

using testsupport::Monitor;

// Lets another desk's transaction go after a while, so that a wait without end ends the test
// instead of hanging it.
class Watchdog {
 public:
  Watchdog(int seconds, std::function<void()> release)
      : thread_([this, seconds, release] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; })) {
            fired_ = true;
            release();
          }
        }) {}
  ~Watchdog() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// The three users on the server the test step started, the data module connected to them, and a
// monitor on a connection of its own.
class SharedServerTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    const testsupport::LoopbackServer loopback;
    if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
    tdb_ = std::make_unique<TempDatabase>(loopback.host, loopback.password);
    Seed(*tdb_);
  }
  void ConnectAndWatch() {
    Connect(*tdb_);
    monitor_ = std::make_unique<Monitor>(*tdb_);
    program_ = AttachmentId();
  }
  std::unique_ptr<TempDatabase> tdb_;
  std::unique_ptr<Monitor> monitor_;
  qint64 program_ = 0;
};

// The three users on a server of the test's own, which it stops and starts again.
class PrivateServerTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    if (!server_.Available()) GTEST_SKIP() << server_.error().toStdString();
    server_.Start();
    tdb_ = std::make_unique<TempDatabase>(server_.Host(), server_.Password());
    Seed(*tdb_);
    Connect(*tdb_);
  }
  void TearDown() override {
    DeskTest::TearDown();
    tdb_.reset();
    server_.Stop();
  }
  testsupport::PrivateServer server_;
  std::unique_ptr<TempDatabase> tdb_;
};

TEST_F(DeskTest, ASaveOnARowAnotherDeskHoldsEndsWithinTheLockTimeOutAndKeepsTheEdit) {
  TempDatabase tdb;
  Seed(tdb);
  Connect(tdb, 1);
  OpenUsers();
  Key(Qt::Key_F3);
  Fill("MEU NOME");

  auto desk = tdb.Connect();
  db::Transaction holding;
  holding.SetConnection(desk.get());
  holding.StartTransaction();
  desk->Execute("update USUARIO set USU_USUARIO = 'DELES' where USU_COD = 3", {});
  {
    Watchdog watchdog(60, [&] { holding.Rollback(); });
    dialogs_.ExpectMessage();
    Key(Qt::Key_F4);
    watchdog.Stop();
    EXPECT_FALSE(watchdog.Fired()) << "the save waited for the other desk";
  }
  ASSERT_EQ(dialogs_.Count(), 1);
  const QString text = dialogs_.Last().text;
  EXPECT_TRUE(
      text.startsWith(kRefusedSave + "Outro usuário está alterando este registro ou acabou de alterá-lo."))
      << text.toStdString();
  EXPECT_TRUE(text.contains("update conflicts with concurrent update")) << text.toStdString();
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(FCadUsuario->dbPadrao->text(), "MEU NOME");
  EXPECT_EQ(Name(3), "CAIO");

  // Once the other desk lets go, the same edit is saved.
  holding.Rollback();
  Key(Qt::Key_F4);
  EXPECT_EQ(dialogs_.Count(), 1);
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(Name(3), "MEU NOME");
  EXPECT_EQ(tdb.Scalar("select USU_USUARIO from USUARIO where USU_COD = 3").toString(), "CAIO");
}

TEST_F(SharedServerTest, ARefusedCommitLeavesNoTransactionOrLockAndTheEditCanBeSavedAgain) {
  TempDatabase& tdb = *tdb_;
  tdb.Exec("CREATE EXCEPTION E_RECUSA 'recusado pelo gatilho de commit'");
  tdb.Exec(
      "CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
      "IF (EXISTS (SELECT 1 FROM USUARIO WHERE USU_NOME STARTING WITH 'RECUSA')) THEN EXCEPTION E_RECUSA; "
      "END");
  ConnectAndWatch();
  Monitor& monitor = *monitor_;
  const qint64 program = program_;

  for (bool newRecord : {false, true}) {
    SCOPED_TRACE(newRecord ? "new user" : "changed user");
    OpenUsers();
    if (newRecord) {
      Key(Qt::Key_F2);
      Fill("RECUSA NOVO");
      Fill("novo@orvo.com");
      Key(Qt::Key_End);
      Key(Qt::Key_Return);
    } else {
      Key(Qt::Key_F3);
      Fill("RECUSA");
    }
    const QString code = FCadUsuario->DBEdit2->text();
    dialogs_.ExpectMessage();
    Key(Qt::Key_F4);
    ASSERT_EQ(dialogs_.Count(), 1);
    const QString text = dialogs_.Last().text;
    EXPECT_TRUE(text.startsWith(kRefusedSave + "Não foi possível confirmar a transação: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("recusado pelo gatilho de commit")) << text.toStdString();

    // The record is in edit as typed; the refused transaction is gone with its locks.
    EXPECT_TRUE(InEditMode());
    EXPECT_EQ(FCadUsuario->dbPadrao->text(), newRecord ? "RECUSA NOVO" : "RECUSA");
    EXPECT_EQ(FCadUsuario->DBEdit2->text(), code);
    EXPECT_EQ(monitor.WriteTransactionsOf(program), 0);
    EXPECT_TRUE(monitor.OldestActiveAdvances());
    db::Connection other;
    tdb.Configure(other);
    other.SetParam("LockTimeout", "1");
    other.Open();
    EXPECT_NO_THROW(
        other.Execute("update USUARIO set USU_NOME = USU_NOME where USU_COD = ?", {code.toInt()}));
    EXPECT_EQ(tdb.Scalar("select count(*) from USUARIO where USU_NOME starting with 'RECUSA'").toInt(), 0);

    // Saved again with another name, it is stored once.
    FCadUsuario->dbPadrao->setFocus();
    Fill("ACEITO");
    Key(Qt::Key_F4);
    EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
    EXPECT_FALSE(InEditMode());
    EXPECT_EQ(tdb.Scalar("select USU_NOME from USUARIO where USU_COD = ?", {code.toInt()}).toString(),
              "ACEITO");
    EXPECT_EQ(monitor.WriteTransactionsOf(program), 0);
    testsupport::CloseUsersWindow();
    dialogs_.Clear();
  }
  EXPECT_EQ(tdb.Scalar("select count(*) from USUARIO").toInt(), 4);
}

TEST_F(SharedServerTest, NoTransactionHoldsRecordVersionsBackWhileTheWindowIdles) {
  ConnectAndWatch();
  Monitor& monitor = *monitor_;
  const qint64 program = program_;
  auto idles = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(monitor.WriteTransactionsOf(program), 0);
    EXPECT_TRUE(monitor.OldestActiveAdvances());
  };

  TFCadUsuario* f = OpenUsers();
  Press(f->btPri);
  Press(f->btProx);
  EXPECT_EQ(f->LabInfo->text(), "2 - BETO");
  idles("after navigation");
  Key(Qt::Key_F3);
  Fill("DESISTO");
  Key(Qt::Key_F5);
  idles("after a cancelled change");
  Key(Qt::Key_F3);
  Fill("BETO SALVO");
  Key(Qt::Key_F4);
  ASSERT_FALSE(InEditMode());
  idles("after a save");
  bool checked = false;
  testsupport::OnNextModal lookup([&](QWidget* modal) {
    idles("with the lookup dialog open");
    checked = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(lookup.Ran());
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialogs_.Count(), 0);
}

TEST_F(PrivateServerTest, ALostServerIsReportedAndTheNextOperationConnectsAgain) {
  testsupport::PrivateServer& server = server_;
  TFCadUsuario* f = OpenUsers();
  ASSERT_EQ(f->LabInfo->text(), "3 - CAIO");
  const int attached = DM->Connection->AttachCount();
  const qint64 before = AttachmentId();

  // Browse mode: a move, then a deletion, while the server is away.
  server.Stop();
  dialogs_.ExpectMessage();
  Press(f->btPri);
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_TRUE(dialogs_.Last().text.startsWith(kLost)) << dialogs_.Last().text.toStdString();
  EXPECT_EQ(f->LabInfo->text(), "3 - CAIO");
  dialogs_.ExpectMessage(ui::mrYes);
  dialogs_.ExpectMessage();
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.Count(), 3);
  EXPECT_TRUE(dialogs_.Last().text.startsWith("Ocorreu um erro ao tentar excluir o registro!\rErro: "))
      << dialogs_.Last().text.toStdString();
  EXPECT_EQ(f->DBEdit2->text(), "3") << "the record stays on display";

  // Edit mode: what was typed stays on screen through a failed save.
  Key(Qt::Key_F3);
  Fill("DIGITADO");
  dialogs_.ExpectMessage();
  Key(Qt::Key_F4);
  ASSERT_EQ(dialogs_.Count(), 4);
  EXPECT_TRUE(dialogs_.Last().text.startsWith(kLost)) << dialogs_.Last().text.toStdString();
  EXPECT_TRUE(dialogs_.Last().text.contains("Não foi possível conectar ao banco de dados"))
      << dialogs_.Last().text.toStdString();
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(f->dbPadrao->text(), "DIGITADO");

  // The server is back: the next save connects again, once, and stores the edit.
  server.Start();
  Key(Qt::Key_F4);
  EXPECT_EQ(dialogs_.Count(), 4) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(DM->Connection->AttachCount(), attached + 1);
  EXPECT_NE(AttachmentId(), before);
  EXPECT_EQ(Name(3), "DIGITADO");

  // The server goes away while a change waits to be saved: nothing half-written, and once it is
  // back the same edit is saved.
  Key(Qt::Key_F3);
  Fill("DE NOVO");
  server.Stop();
  dialogs_.ExpectMessage();
  Key(Qt::Key_F4);
  ASSERT_EQ(dialogs_.Count(), 5);
  EXPECT_TRUE(dialogs_.Last().text.startsWith(kLost)) << dialogs_.Last().text.toStdString();
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(f->dbPadrao->text(), "DE NOVO");
  server.Start();
  EXPECT_EQ(Name(3), "DIGITADO");
  Key(Qt::Key_F4);
  EXPECT_EQ(dialogs_.Count(), 5) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(Name(3), "DE NOVO");
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 3);
  Press(f->btPri);
  EXPECT_EQ(f->LabInfo->text(), "1 - ANA");
  EXPECT_EQ(dialogs_.Count(), 5);
}

TEST_F(PrivateServerTest, WhatATransactionWroteBeforeItsDatabaseWasLostIsPendingAgain) {
  testsupport::PrivateServer& server = server_;
  db::RecordSet* cds = DM->cdsUsuario;
  db::Transaction* t = DM->Transaction;
  auto write = [&](const QString& name) {
    cds->Close();
    cds->CommandText = "select * from USUARIO where USU_COD = 1";
    cds->Open();
    t->StartTransaction();
    cds->Edit();
    DM->cdsUsuarioUSU_NOME->SetAsString(name);
    ASSERT_EQ(cds->ApplyUpdates(-1), 0);
  };

  // Lost before the commit: the commit says so and nothing is stored.
  write("PERDIDO");
  server.Stop();
  server.Start();
  EXPECT_THROW(t->Commit(), db::ConnectionLostError);
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(Name(1), "ANA");

  // Lost while reading the record again: the change is back in edit as typed, and written again
  // on the new attachment it is stored.
  cds->CancelUpdates();
  write("ESCRITO");
  server.Stop();
  EXPECT_THROW(cds->Refresh(), db::ConnectionLostError);
  EXPECT_EQ(cds->state(), db::DataSet::State::Edit);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "ESCRITO");
  EXPECT_TRUE(t->Active());
  server.Start();
  EXPECT_EQ(cds->ApplyUpdates(-1), 0);
  cds->Refresh();
  t->Commit();
  EXPECT_EQ(Name(1), "ESCRITO");
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 3);
}

// Counts the paint events a window takes.
class Paints : public QObject {
 public:
  explicit Paints(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~Paints() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

// The server stopped (SIGSTOP) while the user window waits for it, with the program's own
// waiter: the waiting dialog shows, the window repaints and takes no key meanwhile, and the
// seconds from the freeze to the dialog and to the message are printed for the benchmark report.
class FrozenWindowTest : public PrivateServerTest {
 protected:
  void SetUp() override {
    PrivateServerTest::SetUp();
    if (IsSkipped()) return;
    attachment_ = AttachmentId();
  }
  void TearDown() override {
    server_.Continue();
    PrivateServerTest::TearDown();
  }
  // Connects again with another ServerTimeout (it is read when connecting).
  void Reconnect(int serverTimeout) {
    DM->Connection->Close();
    DM->Connection->SetParam("ServerTimeout", QString::number(serverTimeout));
    DM->Connection->Open();
    attachment_ = AttachmentId();
  }
  // Freezes the server and runs `action`; in the wait, checks the dialog and the repainting, gives
  // the window input that must be swallowed (`poke`), then presses "Cancelar", or lets
  // ServerTimeout end the wait when `cancel` is false.
  void FreezeDuring(const std::function<void()>& action, const std::function<void()>& poke, bool cancel = true) {
    TFCadUsuario* f = FCadUsuario;
    Paints paints(f);
    QElapsedTimer clock;
    bool dialogShown = false;
    testsupport::OnNextModal onWait(
        [&](QWidget* modal) {
          dialogShown = true;
          toDialog_ = clock.elapsed() / 1000.0;
          EXPECT_EQ(modal->objectName(), "FAguardando");
          auto* text = modal->findChild<QLabel*>("LbAguardando");
          ASSERT_TRUE(text);
          EXPECT_EQ(text->text(), "Aguardando resposta do servidor…");
          auto* seconds = modal->findChild<QLabel*>("LbSegundos");
          ASSERT_TRUE(seconds);
          EXPECT_TRUE(seconds->text().endsWith("segundo") || seconds->text().endsWith("segundos"))
              << seconds->text().toStdString();
          const int before = paints.count;
          f->update();
          EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 5000)) << "the window did not repaint";
          poke();
          if (cancel) {
            auto* button = modal->findChild<QPushButton*>("btCancelar");
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton);
          }
        },
        10000);
    clock.start();
    server_.Freeze();
    action();
    toMessage_ = clock.elapsed() / 1000.0;
    EXPECT_TRUE(dialogShown) << "no waiting dialog";
    std::printf("[          ] freeze to dialog %.2f s, to message %.2f s\n", toDialog_, toMessage_);
  }
  // Once the server goes on, it holds neither the given-up attachment nor a transaction of it.
  void ExpectNothingLeftBehind() {
    server_.Continue();
    testsupport::Monitor monitor(*tdb_);
    EXPECT_TRUE(testsupport::Eventually([&] { return !monitor.Holds(attachment_); }))
        << "the server still holds the attachment that was given up";
  }
  qint64 WriteTransactionsNow() {
    testsupport::Monitor monitor(*tdb_);
    return monitor.WriteTransactionsOf(AttachmentId());
  }

  ui::ServerWaiterInstalled waiter_;
  qint64 attachment_ = 0;
  double toDialog_ = 0, toMessage_ = 0;
};

TEST_F(FrozenWindowTest, ASaveOfAChangeCancelledKeepsTheEditAndIsStoredOnceWhenSavedAgain) {
  TFCadUsuario* f = OpenUsers();
  Key(Qt::Key_F3);
  Fill("DIGITADO");
  dialogs_.ExpectMessage();
  // A second F4 and an F5 (cancel the edit) while the first save waits: both are swallowed.
  FreezeDuring([&] { Key(Qt::Key_F4); },
               [&] {
                 QWidget* focused = f->focusWidget() ? f->focusWidget() : f;
                 QTest::keyClick(focused, Qt::Key_F4);
                 QTest::keyClick(focused, Qt::Key_F5);
               });
  ASSERT_EQ(dialogs_.Count(), 1);
  const QString text = dialogs_.Last().text;
  EXPECT_TRUE(text.contains(kLost)) << text.toStdString();
  EXPECT_TRUE(text.contains(QString("a espera pela resposta do servidor \"%1\" foi cancelada").arg(server_.Host())))
      << text.toStdString();
  EXPECT_TRUE(InEditMode()) << "the swallowed F5 cancelled the edit";
  EXPECT_EQ(f->dbPadrao->text(), "DIGITADO");

  ExpectNothingLeftBehind();
  EXPECT_EQ(Name(3), "CAIO") << "half-written";
  Key(Qt::Key_F4);
  EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(Name(3), "DIGITADO");
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 3);
  EXPECT_EQ(WriteTransactionsNow(), 0) << "a read-write transaction stays open after the save";
}

TEST_F(FrozenWindowTest, ASaveOfANewUserCancelledKeepsWhatWasTypedAndIsStoredOnceWhenSavedAgain) {
  TFCadUsuario* f = OpenUsers();
  Key(Qt::Key_F2);
  Fill("NOVO CONGELADO");
  Fill("congelado@orvo.com");
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  const QString code = f->DBEdit2->text();
  dialogs_.ExpectMessage();
  FreezeDuring([&] { Key(Qt::Key_F4); },
               [&] { QTest::keyClick(f->focusWidget() ? f->focusWidget() : f, Qt::Key_F4); });
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_TRUE(dialogs_.Last().text.contains(kLost)) << dialogs_.Last().text.toStdString();
  EXPECT_TRUE(InEditMode());
  EXPECT_EQ(f->dbPadrao->text(), "NOVO CONGELADO");
  EXPECT_EQ(f->DBEdit2->text(), code);

  ExpectNothingLeftBehind();
  const QString stored = "select count(*) from USUARIO where USU_NOME = 'NOVO CONGELADO'";
  EXPECT_EQ(tdb_->Scalar(stored).toInt(), 0) << "half-written";
  Key(Qt::Key_F4);
  EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  EXPECT_EQ(tdb_->Scalar(stored).toInt(), 1);
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 4);
  EXPECT_EQ(WriteTransactionsNow(), 0) << "a read-write transaction stays open after the save";
}

TEST_F(FrozenWindowTest, ASearchInLocalizarCancelledIsReportedAndTheNextOneFindsAgain) {
  OpenUsers();
  bool searched = false;
  testsupport::OnNextModal locate(
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<TFLocalizar*>(modal);
        ASSERT_NE(dialog, nullptr) << "the modal window is not the locate dialog";
        QTRY_VERIFY(!dialog->tmAtualizar->isActive() && !dialog->tmContar->isActive());
        dialogs_.ExpectMessage();
        FreezeDuring(
            [&] {
              QTest::keyClicks(dialog->EdLocalizar, "be");
              EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs_.Count() == 1; }, 20000)) << "no message";
            },
            [] {});
        ASSERT_EQ(dialogs_.Count(), 1);
        EXPECT_TRUE(dialogs_.Last().text.contains(kLost)) << dialogs_.Last().text.toStdString();
        EXPECT_TRUE(dialog->isVisible());
        ExpectNothingLeftBehind();
        // Typed again once the server goes on, the search finds the user.
        QTest::keyClick(dialog->EdLocalizar, Qt::Key_Backspace);
        QTest::keyClicks(dialog->EdLocalizar, "e");
        QTRY_VERIFY(!dialog->tmAtualizar->isActive() && !dialog->tmContar->isActive());
        EXPECT_EQ(dialog->Linhas(), 1);
        EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
        searched = true;
        QTest::keyClick(dialog->EdLocalizar, Qt::Key_Escape);
      },
      10000);
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(locate.Ran());
  EXPECT_TRUE(searched);
}

TEST_F(FrozenWindowTest, ANextThatRunsPastServerTimeoutEndsByItselfAndTheWindowStaysOnTheRecord) {
  Reconnect(2);
  TFCadUsuario* f = OpenUsers();
  Press(f->btPri);
  ASSERT_EQ(f->LabInfo->text(), "1 - ANA");
  attachment_ = AttachmentId();
  dialogs_.ExpectMessage();
  // A click on "next" while the first one waits is swallowed.
  FreezeDuring([&] { Press(f->btProx); }, [&] { QTest::mouseClick(f->btProx, Qt::LeftButton); }, false);
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_TRUE(dialogs_.Last().text.contains(QString("o servidor \"%1\" não respondeu em 2 segundos").arg(server_.Host())))
      << dialogs_.Last().text.toStdString();
  EXPECT_EQ(f->LabInfo->text(), "1 - ANA");
  ExpectNothingLeftBehind();
  Press(f->btProx);
  EXPECT_EQ(f->LabInfo->text(), "2 - BETO") << "a swallowed key moved the window";
  EXPECT_EQ(dialogs_.Count(), 1);
}

TEST_F(FrozenWindowTest, ADeleteCancelledKeepsTheRecordAndIsDoneOnceWhenAskedAgain) {
  TFCadUsuario* f = OpenUsers();
  ASSERT_EQ(f->LabInfo->text(), "3 - CAIO");
  dialogs_.ExpectMessage(ui::mrYes);
  dialogs_.ExpectMessage();
  // A second Ctrl+Delete while the first waits is swallowed: no second question.
  FreezeDuring([&] { Key(Qt::Key_Delete, Qt::ControlModifier); },
               [&] { QTest::keyClick(f->focusWidget() ? f->focusWidget() : f, Qt::Key_Delete, Qt::ControlModifier); });
  ASSERT_EQ(dialogs_.Count(), 2);
  EXPECT_TRUE(dialogs_.Last().text.startsWith("Ocorreu um erro ao tentar excluir o registro!\rErro: " + kLost))
      << dialogs_.Last().text.toStdString();
  EXPECT_EQ(f->DBEdit2->text(), "3") << "the record stays on display";

  ExpectNothingLeftBehind();
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 3) << "deleted although cancelled";
  dialogs_.ExpectMessage(ui::mrYes);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dialogs_.Count(), 3) << dialogs_.Last().text.toStdString();
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 2);
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO where USU_COD = 3").toInt(), 0);
  EXPECT_EQ(WriteTransactionsNow(), 0) << "a read-write transaction stays open after the deletion";
}

}  // namespace
