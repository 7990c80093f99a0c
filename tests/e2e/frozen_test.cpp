// A termination signal while the program waits for a server that stopped answering: the program
// ends promptly, and once the server goes on it has written nothing of the save that waited.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "e2e/desktop.h"
#include "support/privateserver.h"

namespace e2e {
namespace {

// The program on a database of a private server with one user, its user window in edit mode with
// the name replaced by `typed`.
class FrozenServer : public testsupport::PrivateServerSuite {
 protected:
  std::unique_ptr<Program> Editing(const TestDatabase& db, const QString& typed) {
    db.Exec(
        QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                       "(1, 'GUARDADO', 'guardado@exemplo.com', 'USER')"));
    // No time limit: only the operator or the signal ends the wait.
    auto program = std::make_unique<Program>(db.Settings() + QStringLiteral("ServerTimeout=0\n"));
    program->Start();
    const QString main = program->WaitWindow(kMainTitle);
    if (main.isEmpty()) return nullptr;
    program->Focus(main);
    program->Key(QStringLiteral("F12"));
    if (program->WaitActive(kUserTitle).isEmpty()) return nullptr;
    // Edit, and the focused field's text replaced.
    program->Key({QStringLiteral("F3"), QStringLiteral("ctrl+a")});
    program->Type(typed);
    if (!program->FieldHolds(typed)) return nullptr;
    return program;
  }
  static QString Name(const TestDatabase& db) {
    return db.Scalar(QStringLiteral("select USU_NOME from USUARIO where USU_COD = 1")).toString();
  }
};

// Esc from the keyboard reaches the waiting dialog through the display and cancels the wait; the
// next save, once the server goes on, stores the edit.
TEST_F(FrozenServer, TheOperatorCancelsTheWaitFromTheKeyboardAndSavesAgainLater) {
  TestDatabase db(server_->Host(), server_->Password());
  std::unique_ptr<Program> program = Editing(db, QStringLiteral("DIGITADO"));
  ASSERT_TRUE(program) << "could not get to edit mode";

  server_->Freeze();
  program->Key(QStringLiteral("F4"));
  ASSERT_FALSE(program->WaitActive(QStringLiteral("Aguardando")).isEmpty()) << "no waiting dialog: " << program->Describe();
  program->Key(QStringLiteral("Escape"));
  const QString message = program->MessageText();
  EXPECT_TRUE(message.contains(QStringLiteral("A conexão com o banco de dados foi perdida: a espera pela resposta do "
                                              "servidor \"%1\" foi cancelada")
                                   .arg(server_->Host())))
      << message.toStdString() << program->Describe();
  ASSERT_TRUE(program->AnswerMessage(QStringLiteral("Return")));
  server_->Continue();
  EXPECT_EQ(Name(db), QStringLiteral("GUARDADO"));

  // Still in edit mode with what was typed: F4 saves it.
  program->Focus(program->WaitWindow(kUserTitle));
  program->Key(QStringLiteral("F4"));
  EXPECT_TRUE(WaitFor([&] { return Name(db) == QStringLiteral("DIGITADO"); })) << program->Describe();
  EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from USUARIO")).toInt(), 1);
  program->Signal(SIGTERM);
  EXPECT_TRUE(program->WaitEnded());
}

TEST_F(FrozenServer, ATerminationSignalDuringTheWaitEndsTheProgramAndNothingIsWritten) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TestDatabase db(server_->Host(), server_->Password());
    std::unique_ptr<Program> program = Editing(db, QStringLiteral("MEIO DIGITADO"));
    ASSERT_TRUE(program) << "could not get to edit mode";

    server_->Freeze();
    program->Key(QStringLiteral("F4"));
    EXPECT_FALSE(program->WaitWindow(QStringLiteral("Aguardando")).isEmpty()) << "no waiting dialog: " << program->Describe();
    QElapsedTimer clock;
    clock.start();
    program->Signal(sig);
    const bool ended = program->WaitEnded();
    std::printf("[          ] ended %lld ms after the signal\n", static_cast<long long>(clock.elapsed()));
    server_->Continue();
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_TRUE(program->EndedBySignal()) << program->Describe();
    EXPECT_EQ(program->ExitCode(), sig) << program->Describe();

    // The server, going on, reads the update that waited but no commit: the row is as it was, and
    // the program's attachment goes.
    EXPECT_TRUE(WaitFor([&] {
      return db.Scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = :P1"),
                       {program->Pid()})
                 .toInt() == 0;
    })) << "the program's attachment is still on the server";
    EXPECT_EQ(Name(db), QStringLiteral("GUARDADO"));
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from USUARIO")).toInt(), 1);
  }
}

}  // namespace
}  // namespace e2e
