// Two desks on one database server, each a process with the program's own data module and user
// window: interleaved saves, conflicting changes and deletions, one e-mail address at once, and
// the record on display following what the other desk saves, also after the server was restarted.

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include "e2e/desktop.h"
#include "support/privateserver.h"
#include "support/tempdb.h"

namespace {

using e2e::Engine;
using e2e::TestDatabase;

// A desk process; commands go in as lines, replies come back as JSON lines.
class Desk {
 public:
  explicit Desk(const TestDatabase& db) : Desk(db.path(), e2e::ServerHost(), e2e::ServerPassword()) {}
  Desk(const QString& path, const QString& server, const QString& password) {
    process_.setProgram(QStringLiteral(ORVO_DESK));
    process_.setArguments({path, server, QStringLiteral("SYSDBA")});
    // The password goes in the environment, where other users of the machine cannot read it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), password);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted(e2e::kPatienceMs));
  }
  ~Desk() {
    if (process_.state() == QProcess::NotRunning) return;
    Send({QStringLiteral("quit")});
    if (!process_.waitForFinished(e2e::kPatienceMs)) {
      ADD_FAILURE() << "the desk did not quit";
      ::kill(pid_t(process_.processId()), SIGKILL);
      process_.waitForFinished(5000);
      return;
    }
    // A sanitizer's report at the end also makes the exit code other than 0.
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << "the desk ended with an error (its standard error is above)";
  }
  // Sends a command without waiting for its reply.
  void Send(const QStringList& command) { process_.write((command.join('\t') + '\n').toUtf8()); }
  // The reply to the oldest command not answered yet.
  QJsonObject Reply() {
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(e2e::kPatienceMs)) {
        ADD_FAILURE() << "the desk gave no answer";
        return {};
      }
    }
    return QJsonDocument::fromJson(process_.readLine()).object();
  }
  QJsonObject Do(const QStringList& command) {
    Send(command);
    return Reply();
  }

 private:
  QProcess process_;
};

// Lets the desk's window work without a key pressed until `field` shows `text`; true when it did.
bool Shows(Desk& desk, const QString& field, const QString& text) {
  const QJsonObject r = desk.Do({QStringLiteral("wait"), field, text});
  EXPECT_TRUE(r[QStringLiteral("ok")].toBool())
      << field.toStdString() << " never showed \"" << text.toStdString() << "\"; it shows \""
      << (r[field].isDouble() ? QString::number(r[field].toInt()) : r[field].toString()).toStdString() << '"';
  return r[QStringLiteral("ok")].toBool();
}

QStringList Messages(const QJsonObject& reply) {
  QStringList texts;
  for (const auto& v : reply[QStringLiteral("messages")].toArray()) texts << v.toString();
  return texts;
}

class Desks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::ServerHost().isEmpty())
      GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
    db_ = std::make_unique<TestDatabase>(Engine::Server);
    db_->Exec(
        QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                       "(gen_id(GEN_USUARIO, 1), 'COMUM', 'comum@exemplo.com', 'USER')"));
    a_ = std::make_unique<Desk>(*db_);
    b_ = std::make_unique<Desk>(*db_);
    ASSERT_TRUE(a_->Do({QStringLiteral("open")})[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(b_->Do({QStringLiteral("open")})[QStringLiteral("ok")].toBool());
  }
  int Count(const QString& where, const QVariantList& params = {}) {
    return db_->Scalar(QStringLiteral("select count(*) from USUARIO where ") + where, params).toInt();
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Desk> a_, b_;
};

TEST_F(Desks, InterleavedSavesGetUniqueCodesAndNothingIsLost) {
  const int perDesk = 100;
  // Both desks work at the same time: every command is sent before any reply is read.
  for (int i = 0; i < perDesk; ++i) {
    a_->Send({QStringLiteral("add"), QStringLiteral("A%1").arg(i), QStringLiteral("a%1@exemplo.com").arg(i)});
    b_->Send({QStringLiteral("add"), QStringLiteral("B%1").arg(i), QStringLiteral("b%1@exemplo.com").arg(i)});
  }
  QSet<int> codes;
  for (Desk* desk : {a_.get(), b_.get()}) {
    for (int i = 0; i < perDesk; ++i) {
      const QJsonObject r = desk->Reply();
      EXPECT_TRUE(Messages(r).isEmpty()) << Messages(r).join(" | ").toStdString();
      EXPECT_FALSE(r[QStringLiteral("edit")].toBool());
      codes.insert(r[QStringLiteral("code")].toInt());
    }
  }
  EXPECT_EQ(codes.size(), 2 * perDesk) << "a desk showed a code twice";
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 2 * perDesk + 1);
  for (int i = 0; i < perDesk; ++i) {
    ASSERT_EQ(Count(QStringLiteral("USU_NOME = :P1 and USU_EMAIL = :P2"),
                    {QStringLiteral("A%1").arg(i), QStringLiteral("a%1@exemplo.com").arg(i)}),
              1);
    ASSERT_EQ(Count(QStringLiteral("USU_NOME = :P1 and USU_EMAIL = :P2"),
                    {QStringLiteral("B%1").arg(i), QStringLiteral("b%1@exemplo.com").arg(i)}),
              1);
  }
}

TEST_F(Desks, AChangeSavedByOneDeskIsNeverOverwrittenByTheOther) {
  // Both show user 1; A changes it first.
  ASSERT_TRUE(a_->Do({QStringLiteral("change")})[QStringLiteral("edit")].toBool());
  ASSERT_TRUE(b_->Do({QStringLiteral("change")})[QStringLiteral("edit")].toBool());
  a_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("DA MESA A")});
  b_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("DA MESA B")});
  const QJsonObject saved = a_->Do({QStringLiteral("save")});
  EXPECT_TRUE(Messages(saved).isEmpty()) << Messages(saved).join(" | ").toStdString();
  EXPECT_FALSE(saved[QStringLiteral("edit")].toBool());

  const QJsonObject refused = b_->Do({QStringLiteral("save")});
  ASSERT_EQ(Messages(refused).size(), 1);
  EXPECT_TRUE(Messages(refused)[0].startsWith(QStringLiteral("Não foi possível gravar o registro!")))
      << Messages(refused)[0].toStdString();
  EXPECT_TRUE(refused[QStringLiteral("edit")].toBool()) << "the refused desk stays in edit mode";
  EXPECT_EQ(refused[QStringLiteral("name")].toString(), QStringLiteral("DA MESA B")) << "its typing is kept";
  EXPECT_EQ(db_->Scalar(QStringLiteral("select USU_NOME from USUARIO where USU_COD = 1")).toString(),
            QStringLiteral("DA MESA A"));
  // B gives up its change and sees A's.
  EXPECT_FALSE(b_->Do({QStringLiteral("cancel")})[QStringLiteral("edit")].toBool());
  EXPECT_EQ(b_->Do({QStringLiteral("last")})[QStringLiteral("name")].toString(), QStringLiteral("DA MESA A"));
}

TEST_F(Desks, ARecordDeletedByOneDeskIsNotBroughtBackByTheOther) {
  ASSERT_TRUE(b_->Do({QStringLiteral("change")})[QStringLiteral("edit")].toBool());
  b_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("RESSUSCITADO")});
  const QJsonObject deleted = a_->Do({QStringLiteral("delete")});
  EXPECT_EQ(Messages(deleted), QStringList{QStringLiteral("Tem certeza que deseja excluir o registro?")});
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);

  const QJsonObject refused = b_->Do({QStringLiteral("save")});
  ASSERT_EQ(Messages(refused).size(), 1);
  EXPECT_TRUE(Messages(refused)[0].startsWith(QStringLiteral("Não foi possível gravar o registro!")))
      << Messages(refused)[0].toStdString();
  EXPECT_TRUE(refused[QStringLiteral("edit")].toBool());
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0) << "the deleted user came back";
}

TEST_F(Desks, TheSameNewEmailSavedAtOnceFromBothDesksIsStoredOnce) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const QString email = QStringLiteral("disputado%1@exemplo.com").arg(round);
    // Both desks type a new user with the address and save at the same moment.
    a_->Send({QStringLiteral("add"), QStringLiteral("CONCORRENTE"), email});
    b_->Send({QStringLiteral("add"), QStringLiteral("CONCORRENTE"), email});
    const QJsonObject ra = a_->Reply(), rb = b_->Reply();
    EXPECT_EQ(Count(QStringLiteral("USU_EMAIL = :P1"), {email}), 1);
    // One desk saved; the other was told, and is still in edit mode with its values.
    const bool aSaved = !ra[QStringLiteral("edit")].toBool();
    const bool bSaved = !rb[QStringLiteral("edit")].toBool();
    EXPECT_NE(aSaved, bSaved);
    const QJsonObject& loser = aSaved ? rb : ra;
    EXPECT_FALSE(Messages(loser).isEmpty());
    EXPECT_EQ(loser[QStringLiteral("email")].toString(), email);
    (aSaved ? b_ : a_)->Do({QStringLiteral("cancel")});
  }
}

TEST_F(Desks, TheRecordOnDisplayFollowsWhatAnotherDeskSavesAndDeletes) {
  db_->Exec(QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                           "(gen_id(GEN_USUARIO, 1), 'SEGUNDO', 'segundo@exemplo.com', 'USER')"));
  db_->Exec(QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                           "(gen_id(GEN_USUARIO, 1), 'TERCEIRO', 'terceiro@exemplo.com', 'USER')"));
  // Both on user 3; B renames it, and A shows the new name with no key pressed.
  ASSERT_EQ(a_->Do({QStringLiteral("last")})[QStringLiteral("code")].toInt(), 3);
  ASSERT_EQ(b_->Do({QStringLiteral("last")})[QStringLiteral("code")].toInt(), 3);
  ASSERT_TRUE(Shows(*a_, QStringLiteral("events"), QStringLiteral("USUARIO:3")));
  b_->Do({QStringLiteral("change")});
  b_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("RENOMEADO EM B")});
  EXPECT_TRUE(Messages(b_->Do({QStringLiteral("save")})).isEmpty());
  ASSERT_TRUE(Shows(*a_, QStringLiteral("name"), QStringLiteral("RENOMEADO EM B")));
  EXPECT_EQ(a_->Do({QStringLiteral("state")})[QStringLiteral("caption")],
            QStringLiteral("3 - RENOMEADO EM B"));

  // B deletes the user A shows: A moves on to the next one, with a note in the caption line...
  ASSERT_EQ(a_->Do({QStringLiteral("first")})[QStringLiteral("code")].toInt(), 1);
  ASSERT_EQ(b_->Do({QStringLiteral("first")})[QStringLiteral("code")].toInt(), 1);
  ASSERT_TRUE(Shows(*a_, QStringLiteral("events"), QStringLiteral("USUARIO:1")));
  EXPECT_EQ(Messages(b_->Do({QStringLiteral("delete")})),
            QStringList{QStringLiteral("Tem certeza que deseja excluir o registro?")});
  ASSERT_TRUE(Shows(*a_, QStringLiteral("code"), QStringLiteral("2")));
  QJsonObject shown = a_->Do({QStringLiteral("state")});
  EXPECT_TRUE(shown[QStringLiteral("caption")].toString().contains(QStringLiteral("1 excluído por outro usuário")))
      << shown[QStringLiteral("caption")].toString().toStdString();
  EXPECT_EQ(shown[QStringLiteral("name")].toString(), QStringLiteral("SEGUNDO"));
  EXPECT_TRUE(Messages(shown).isEmpty());

  // ... or, at the end, to the previous one.
  ASSERT_EQ(a_->Do({QStringLiteral("last")})[QStringLiteral("code")].toInt(), 3);
  ASSERT_TRUE(Shows(*a_, QStringLiteral("events"), QStringLiteral("USUARIO:3")));
  ASSERT_EQ(b_->Do({QStringLiteral("last")})[QStringLiteral("code")].toInt(), 3);
  b_->Do({QStringLiteral("delete")});
  ASSERT_TRUE(Shows(*a_, QStringLiteral("caption"), QStringLiteral("3 excluído por outro usuário")));
  shown = a_->Do({QStringLiteral("state")});
  EXPECT_EQ(shown[QStringLiteral("code")].toInt(), 2);
  EXPECT_FALSE(shown[QStringLiteral("edit")].toBool());
  // The next move clears the note.
  EXPECT_EQ(a_->Do({QStringLiteral("first")})[QStringLiteral("caption")], QStringLiteral("2 - SEGUNDO"));
}

TEST_F(Desks, ARecordBeingEditedThatAnotherDeskChangesShowsANoticeAndKeepsWhatWasTyped) {
  db_->Exec(QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                           "(gen_id(GEN_USUARIO, 1), 'SEGUNDO', 'segundo@exemplo.com', 'USER')"));
  // Both show user 1, the highest when they opened.
  ASSERT_TRUE(Shows(*a_, QStringLiteral("events"), QStringLiteral("USUARIO:1")));
  ASSERT_TRUE(a_->Do({QStringLiteral("change")})[QStringLiteral("edit")].toBool());
  a_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("DIGITADO EM A")});
  b_->Do({QStringLiteral("change")});
  b_->Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("GRAVADO EM B")});
  EXPECT_TRUE(Messages(b_->Do({QStringLiteral("save")})).isEmpty());

  ASSERT_TRUE(Shows(*a_, QStringLiteral("notice"), QStringLiteral("alterado por outro usuário")));
  QJsonObject shown = a_->Do({QStringLiteral("state")});
  EXPECT_TRUE(Messages(shown).isEmpty()) << "no message box: " << Messages(shown).join(" | ").toStdString();
  EXPECT_TRUE(shown[QStringLiteral("edit")].toBool());
  EXPECT_EQ(shown[QStringLiteral("name")].toString(), QStringLiteral("DIGITADO EM A"));
  // Save is refused as before, and the typing stays.
  const QJsonObject refused = a_->Do({QStringLiteral("save")});
  ASSERT_EQ(Messages(refused).size(), 1);
  EXPECT_TRUE(Messages(refused)[0].startsWith(QStringLiteral("Não foi possível gravar o registro!")));
  EXPECT_EQ(refused[QStringLiteral("name")].toString(), QStringLiteral("DIGITADO EM A"));
  EXPECT_EQ(db_->Scalar(QStringLiteral("select USU_NOME from USUARIO where USU_COD = 1")).toString(),
            QStringLiteral("GRAVADO EM B"));

  // B deletes it: the notice says so; Cancel then moves on, with the note.
  EXPECT_EQ(b_->Do({QStringLiteral("delete")})[QStringLiteral("code")].toInt(), 2);
  ASSERT_TRUE(Shows(*a_, QStringLiteral("notice"), QStringLiteral("excluído por outro usuário")));
  EXPECT_EQ(a_->Do({QStringLiteral("state")})[QStringLiteral("name")],
            QStringLiteral("DIGITADO EM A"));
  shown = a_->Do({QStringLiteral("cancel")});
  EXPECT_FALSE(shown[QStringLiteral("edit")].toBool());
  EXPECT_EQ(shown[QStringLiteral("code")].toInt(), 2);
  EXPECT_TRUE(shown[QStringLiteral("caption")].toString().contains(QStringLiteral("1 excluído por outro usuário")))
      << shown[QStringLiteral("caption")].toString().toStdString();
  EXPECT_EQ(shown[QStringLiteral("notice")].toString(), QString()) << "the notice goes with the edit";
}

// A server of the test's own, which it stops and starts again while two desks have it.
TEST(DesksOnARestartedServer, TheRecordOnDisplayFollowsAnotherDeskOnceTheServerIsBack) {
  testsupport::PrivateServer server;
  if (!server.Available()) GTEST_SKIP() << server.error().toStdString();
  server.Start();
  testsupport::TempDatabase tdb(server.Host(), server.Password());
  tdb.InsertUser(1, QStringLiteral("ANTES"), QStringLiteral("antes@exemplo.com"));
  Desk a(tdb.path(), server.Host(), server.Password());
  Desk b(tdb.path(), server.Host(), server.Password());
  ASSERT_EQ(a.Do({QStringLiteral("open")})[QStringLiteral("code")].toInt(), 1);
  ASSERT_EQ(b.Do({QStringLiteral("open")})[QStringLiteral("code")].toInt(), 1);
  ASSERT_TRUE(Shows(a, QStringLiteral("events"), QStringLiteral("ouvindo USUARIO:1")));

  server.Stop();
  ASSERT_TRUE(Shows(a, QStringLiteral("events"), QStringLiteral("perdido")));
  server.Start();
  ASSERT_TRUE(Shows(a, QStringLiteral("events"), QStringLiteral("ouvindo USUARIO:1")));
  b.Do({QStringLiteral("change")});
  b.Do({QStringLiteral("set"), QStringLiteral("dbPadrao"), QStringLiteral("DEPOIS")});
  const QJsonObject saved = b.Do({QStringLiteral("save")});
  EXPECT_TRUE(Messages(saved).isEmpty()) << Messages(saved).join(" | ").toStdString();
  EXPECT_TRUE(Shows(a, QStringLiteral("name"), QStringLiteral("DEPOIS")));
}

}  // namespace
