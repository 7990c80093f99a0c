// Calls to a database server that stops answering without closing anything (its process stopped
// with SIGSTOP, as a suspended machine or a dropped link leaves it): the wait ends at the server
// time-out or when it is given up, the attachment is let go as after a lost server, and once the
// server goes on (SIGCONT) it holds nothing of it and the next statement attaches again.

#include <ibase.h>

#include <functional>

#include "data/UDM.h"
#include "platform/db/fbapi.h"
#include "platform/db/servercall.h"
#include "platform/db/sqlquery.h"
#include "support/monitor.h"
#include "support/privateserver.h"
#include "support/tempdb.h"

namespace {

using testsupport::AttachmentOf;
using testsupport::Eventually;
using testsupport::Monitor;
using testsupport::TempDatabase;

const QString kLost = QStringLiteral("A conexão com o banco de dados foi perdida: ");

// A waiter of the test's own that runs `during` while the call waits and then gives the wait up
// the way an operator does: it asks the server to cancel and waits the grace.
class GivingUpWaiter : public db::Waiter {
 public:
  explicit GivingUpWaiter(std::function<void(db::ServerCall&)> during = {}) : during_(std::move(during)) {
    db::SetWaiter(this);
  }
  ~GivingUpWaiter() override { db::SetWaiter(nullptr); }

  End Wait(db::ServerCall& call) override {
    ++waits_;
    // A call the server answers at once is no wait.
    if (call.WaitFor(std::chrono::milliseconds(300))) return End::Answered;
    if (during_) during_(call);
    if (call.Done()) return End::Answered;
    cancelAsked_ = call.Cancel();
    call.WaitFor(db::ServerCall::CancelGrace());
    answeredCancel_ = call.Done();
    return End::Cancelled;
  }

  int waits_ = 0;
  bool cancelAsked_ = false;
  bool answeredCancel_ = false;

 private:
  std::function<void(db::ServerCall&)> during_;
};

QString FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const orvo::Error& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

// One server for the suite (it takes a while to start), a fresh database on it per test with
// users 1 ANA, 2 BETO and 3 CAIO, and the data module connected to it with short waits.
class FrozenServer : public testsupport::PrivateServerSuite {
 protected:
  void SetUp() override {
    PrivateServerSuite::SetUp();
    if (IsSkipped()) return;
    tdb_ = std::make_unique<TempDatabase>(server_->Host(), server_->Password());
    tdb_->InsertUser(1, "ANA", "ana@orvo.com");
    tdb_->InsertUser(2, "BETO", "beto@orvo.com");
    tdb_->InsertUser(3, "CAIO", "caio@orvo.com");
    monitor_ = std::make_unique<Monitor>(*tdb_);
    DM = new TDM;
    tdb_->Configure(*DM->Connection);
    DM->Connection->SetParam("ServerTimeout", "2");
    DM->Connection->SetParam("LockTimeout", "1");
    DM->Connection->Open();
    attachment_ = AttachmentOf(*DM->Connection);
  }
  void TearDown() override {
    PrivateServerSuite::TearDown();
    delete DM;
    DM = nullptr;
    monitor_.reset();
    tdb_.reset();
  }

  // Reads user 1 into the record set and starts the data module's transaction.
  db::RecordSet* ReadUserOneInTransaction() {
    db::RecordSet* cds = DM->cdsUsuario;
    cds->Close();
    cds->CommandText = "select * from USUARIO where USU_COD = 1";
    cds->Open();
    DM->Transaction->StartTransaction();
    return cds;
  }
  // Reads user 1 into the record set, changes its name and writes it in the data module's
  // transaction, which stays open.
  void WriteName(const QString& name) {
    db::RecordSet* cds = ReadUserOneInTransaction();
    cds->Edit();
    DM->cdsUsuarioUSU_NOME->SetAsString(name);
    ASSERT_EQ(cds->ApplyUpdates(-1), 0);
  }
  QString Name(int code) {
    return tdb_->Scalar("select USU_NOME from USUARIO where USU_COD = ?", {code}).toString();
  }
  // Once the server goes on it ends the attachment that was given up, with its transactions.
  void ExpectNothingLeftBehind() {
    server_->Continue();
    EXPECT_TRUE(Eventually([&] { return !monitor_->Holds(attachment_); }))
        << "the server still holds the attachment that was given up";
  }

  std::unique_ptr<TempDatabase> tdb_;
  std::unique_ptr<Monitor> monitor_;
  qint64 attachment_ = 0;
};

TEST_F(FrozenServer, AWaitThatRunsOutEndsLikeALostServerAndTheNextStatementAttachesAgain) {
  db::Connection* c = DM->Connection;
  bool givenBack = false;
  WriteName("PERDIDO");
  DM->Transaction->OnNotCommitted(c, [&] { givenBack = true; });

  server_->Freeze();
  // A read in the transaction: the server time-out, and the lock time-out for a row it may wait
  // for, then the cancel that the stopped server does not take.
  const QString message = FailureOf([&] { DM->cdsUsuario->Refresh(); });
  EXPECT_TRUE(message.startsWith(kLost + QString("o servidor \"%1\" não respondeu em 3 segundos. A próxima "
                                                 "operação tentará conectar de novo.")
                                             .arg(server_->Host())))
      << message.toStdString();
  EXPECT_TRUE(givenBack) << "the changes the transaction had written were not given back";
  EXPECT_EQ(DM->cdsUsuario->state(), db::DataSet::State::Edit);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "PERDIDO");

  // Attaching again while the server is still stopped ends the same way.
  const int attached = c->AttachCount();
  EXPECT_THROW(c->Execute("select 1 from RDB$DATABASE", {}), db::WaitEndedError);
  EXPECT_EQ(c->AttachCount(), attached);

  ExpectNothingLeftBehind();
  EXPECT_EQ(Name(1), "ANA");
  // The changes are written again on a new attachment, once.
  EXPECT_EQ(DM->cdsUsuario->ApplyUpdates(-1), 0);
  DM->Transaction->Commit();
  EXPECT_EQ(c->AttachCount(), attached + 1);
  EXPECT_EQ(Name(1), "PERDIDO");
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 3);
}

TEST_F(FrozenServer, AWaitGivenUpAsksTheServerToCancelAndThenLetsTheAttachmentGo) {
  GivingUpWaiter waiter;
  WriteName("DIGITADO");
  server_->Freeze();
  const QString message = FailureOf([&] { DM->cdsUsuario->Refresh(); });
  EXPECT_TRUE(waiter.cancelAsked_);
  EXPECT_FALSE(waiter.answeredCancel_) << "a stopped server answered";
  EXPECT_TRUE(message.startsWith(
      kLost + QString("a espera pela resposta do servidor \"%1\" foi cancelada.").arg(server_->Host())))
      << message.toStdString();
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "DIGITADO");
  EXPECT_TRUE(DM->Transaction->Active());
  ExpectNothingLeftBehind();
  EXPECT_EQ(DM->cdsUsuario->ApplyUpdates(-1), 0);
  DM->Transaction->Commit();
  EXPECT_EQ(Name(1), "DIGITADO");
}

TEST_F(FrozenServer, ANewUserWhoseInsertWasGivenUpIsStoredOnceWhenSavedAgain) {
  GivingUpWaiter waiter;
  db::RecordSet* cds = ReadUserOneInTransaction();
  cds->Insert();
  cds->FieldByName("USU_COD")->SetAsString("40");
  DM->cdsUsuarioUSU_NOME->SetAsString("NOVO");
  cds->FieldByName("USU_EMAIL")->SetAsString("novo@orvo.com");
  cds->FieldByName("USU_PAINEL")->SetAsString("P");
  cds->FieldByName("USU_STATUS")->SetAsString("SIM");

  server_->Freeze();
  const QString message = FailureOf([&] { cds->ApplyUpdates(-1); });
  EXPECT_TRUE(waiter.cancelAsked_);
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_EQ(cds->state(), db::DataSet::State::Insert);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "NOVO");

  ExpectNothingLeftBehind();
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO where USU_COD = 40").toInt(), 0) << "half-written";
  EXPECT_EQ(cds->ApplyUpdates(-1), 0);
  DM->Transaction->Commit();
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO where USU_COD = 40").toInt(), 1);
  EXPECT_EQ(tdb_->Scalar("select count(*) from USUARIO").toInt(), 4);
}

TEST_F(FrozenServer, ACommitWhoseAnswerNeverCameMayHaveBeenWrittenAndIsNotWrittenTwice) {
  WriteName("TALVEZ");
  server_->Freeze();
  const QString message = FailureOf([&] { DM->Transaction->Commit(); });
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_TRUE(message.contains("pode ter sido concluída: confira o registro")) << message.toStdString();
  EXPECT_FALSE(DM->Transaction->Active());
  EXPECT_EQ(DM->cdsUsuario->state(), db::DataSet::State::Edit) << "the change is not in edit again";
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "TALVEZ");

  // Whether the server got the request before the connection was closed is not known: going on,
  // it either commits the change or rolls it back with the attachment. Either way the change is
  // stored once, never twice nor half.
  ExpectNothingLeftBehind();
  const QString stored = Name(1);
  ASSERT_TRUE(stored == "TALVEZ" || stored == "ANA") << stored.toStdString();
  DM->Transaction->StartTransaction();
  if (stored == "TALVEZ") {
    // Committed: written again, the change finds the row no longer as it was read and is refused.
    EXPECT_EQ(DM->cdsUsuario->ApplyUpdates(-1), 1);
    EXPECT_EQ(DM->cdsUsuario->UpdateErrors().value(0), "O registro foi alterado ou excluído por outro usuário");
    DM->Transaction->Rollback();
  } else {
    // Rolled back: saved again, it is stored.
    EXPECT_EQ(DM->cdsUsuario->ApplyUpdates(-1), 0);
    DM->Transaction->Commit();
    EXPECT_EQ(Name(1), "TALVEZ");
  }
}

TEST_F(FrozenServer, CodeThatRunsWhileACallWaitsIsRefusedAStatementAndClosingGivesTheCallUp) {
  db::Connection* c = DM->Connection;
  QString refusal;
  GivingUpWaiter waiter([&](db::ServerCall&) {
    // What a termination signal's close-down does from inside a window's wait.
    refusal = FailureOf([&] { c->Execute("select 1 from RDB$DATABASE", {}); });
    DM->Transaction->Rollback();
    c->Close();
  });
  WriteName("METADE");
  server_->Freeze();
  const QString message = FailureOf([&] { DM->cdsUsuario->Refresh(); });
  EXPECT_EQ(refusal,
            "O banco de dados ainda está atendendo à operação anterior; aguarde a resposta e tente de novo.");
  EXPECT_TRUE(message.contains("a conexão foi fechada enquanto esperava a resposta do servidor"))
      << message.toStdString();
  EXPECT_FALSE(c->Connected());
  EXPECT_FALSE(DM->Transaction->Active());
  ExpectNothingLeftBehind();
  EXPECT_EQ(Name(1), "ANA") << "half of the work was written";
}

// Without a server: the embedded engine takes the cancel of a statement that runs too long.
TEST(ServerCalls, AStatementThatRunsPastTheTimeOutIsCancelledByTheEngineAndTheNextOneWorks) {
  TempDatabase tdb;
  db::Connection c;
  tdb.Configure(c);
  c.SetParam("ServerTimeout", "1");
  c.Open();
  const int attached = c.AttachCount();
  struct Recording : db::BlockingWaiter {
    Recording() { db::SetWaiter(this); }
    ~Recording() override { db::SetWaiter(nullptr); }
    End Wait(db::ServerCall& call) override {
      const End end = BlockingWaiter::Wait(call);
      answered = call.Done();
      return end;
    }
    bool answered = false;
  } waiter;
  const QString message = FailureOf([&] {
    std::vector<db::RowValues> rows;
    c.Execute(
        "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c cross join RDB$TYPES "
        "d",
        {}, nullptr, &rows);
  });
  EXPECT_TRUE(message.startsWith(
      kLost + QString("o banco de dados \"%1\" não respondeu em 1 segundo.").arg(tdb.path())))
      << message.toStdString();
  EXPECT_TRUE(waiter.answered) << "the engine did not take the cancel";
  // A new attachment; the given-up one holds no lock.
  c.SetParam("ServerTimeout", "0");
  c.Execute("update USUARIO set USU_NOME = USU_NOME", {});
  EXPECT_EQ(c.AttachCount(), attached + 1);
}

TEST(ServerCalls, TheServerTimeOutIsAWholeNumberOfSeconds) {
  TempDatabase tdb;
  for (const char* bad : {"-1", "trinta", "2.5"}) {
    SCOPED_TRACE(bad);
    db::Connection c;
    tdb.Configure(c);
    c.SetParam("ServerTimeout", bad);
    EXPECT_EQ(FailureOf([&] { c.Open(); }),
              QString("O parâmetro ServerTimeout deve ser um número inteiro de segundos (0 ou mais): \"%1\"")
                  .arg(bad));
    EXPECT_FALSE(c.Connected());
  }
  db::Connection c;
  tdb.Configure(c);
  EXPECT_NO_THROW(c.Open());
  EXPECT_EQ(c.ServerTimeout(), 30);
}

TEST(NetworkFailures, TheEnginesWordsForThemGetPortugueseOnesBeforeThem) {
  struct Case {
    const char* engine;
    const char* words;
  };
  const Case cases[] = {
      {"Unable to complete network request to host \"srv\".", "Não foi possível se comunicar com o servidor"},
      {"Error reading data from the connection.", "A comunicação com o servidor foi interrompida enquanto"},
      {"Operation too slow", "O servidor demorou demais para responder."},
      {"lock conflict on no wait transaction", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.engine);
    const QString words = db::fb::NetworkWords(QString::fromUtf8(k.engine));
    if (*k.words)
      EXPECT_TRUE(words.startsWith(QString::fromUtf8(k.words))) << words.toStdString();
    else
      EXPECT_TRUE(words.isEmpty()) << words.toStdString();
  }
  // In a lost server's message they come between the sentence and the engine's text.
  Firebird::IStatus* status = db::fb::Master()->getStatus();
  const ISC_STATUS vector[] = {isc_arg_gds, isc_network_error, isc_arg_string, ISC_STATUS(intptr_t("srv")),
                               isc_arg_end};
  status->setErrors(vector);
  const QString message = db::fb::Explain(status);
  status->dispose();
  EXPECT_TRUE(
      message.startsWith("A conexão com o banco de dados foi perdida; a próxima operação tentará "
                         "conectar de novo. Não foi possível se comunicar com o servidor pela rede"))
      << message.toStdString();
  EXPECT_TRUE(message.contains(" Mensagem do banco de dados: Unable to complete network request to host"))
      << message.toStdString();
}

}  // namespace
