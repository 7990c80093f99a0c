// SIGTERM and SIGINT end the program promptly in every state, and leave the database clean.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QThread>
#include <cstring>
#include <ostream>

#include "e2e/desktop.h"

namespace e2e {
namespace {

struct State {
  const char* name;
  QStringList keys;  // from the main window
  QString typed;     // typed after the keys
  QString window;    // the window that shows then
  bool takesCode;    // New took a value of the generator
};

struct Case {
  Engine engine;
  int sig;
  State state;
};

const QString kMainTitle = QStringLiteral("Teste Orvo - Versão 1.00.00");

const State kStates[] = {
    {"idle", {}, {}, kMainTitle, false},
    {"browse", {"F12"}, {}, QStringLiteral("Cadastro de Usuário"), false},
    {"edit", {"F12", "F2"}, QStringLiteral("MEIO DIGITADO"), QStringLiteral("Cadastro de Usuário"), true},
    // Save without an e-mail: the message box is open, the transaction too.
    {"message", {"F12", "F2", "F4"}, {}, QStringLiteral("orvo"), true},
    {"lookup", {"F12", "ctrl+f"}, QStringLiteral("123"), QStringLiteral("Consulta de"), false},
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (Engine engine : {Engine::Embedded, Engine::Server})
    for (int sig : {SIGTERM, SIGINT})
      for (const State& state : kStates) cases.push_back({engine, sig, state});
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << EngineName(c.engine) << ' ' << strsignal(c.sig) << ' ' << c.state.name;
}

class Signals : public ::testing::TestWithParam<Case> {};

TEST_P(Signals, EndTheProgramAndLeaveTheDatabaseClean) {
  const Case& c = GetParam();
  if (c.engine == Engine::Server && ServerHost().isEmpty())
    GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  TestDatabase db(c.engine);
  db.Exec(
      QStringLiteral("insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values "
                     "(gen_id(GEN_USUARIO, 1), 'GUARDADO', 'guardado@exemplo.com', 'USER')"));
  const qint64 generator =
      db.Scalar(QStringLiteral("select gen_id(GEN_USUARIO, 0) from RDB$DATABASE")).toLongLong();

  Program program(db.Settings());
  program.Start();
  const QString main = program.WaitWindow(kMainTitle);
  ASSERT_FALSE(main.isEmpty());
  program.Focus(main);
  for (const QString& key : c.state.keys) program.Key(key);
  if (!c.state.typed.isEmpty()) program.Type(c.state.typed);
  ASSERT_FALSE(program.WaitWindow(c.state.window, 30000).isEmpty()) << "the program did not reach the state";
  // The edit mode shows no window of its own: give the program the time to act on the keys.
  QThread::msleep(1000);
  if (c.engine == Engine::Server) {
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = :P1"),
                        {program.Pid()})
                  .toInt(),
              1);
  }

  QElapsedTimer clock;
  clock.start();
  program.Signal(c.sig);
  const bool ended = program.WaitEnded(10000);
  const qint64 ms = clock.elapsed();
  ASSERT_TRUE(ended) << "still running 10 s after the signal";
  EXPECT_LT(ms, 2000) << "the program took " << ms << " ms to end";
  EXPECT_TRUE(program.EndedBySignal());
  EXPECT_EQ(program.ExitCode(), c.sig);

  // Nothing half typed was written, the stored user is intact, the generator moved only by what
  // New took; on the server the program's attachment is gone.
  EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from USUARIO")).toInt(), 1);
  EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from USUARIO where USU_NOME = 'GUARDADO' and "
                                     "USU_EMAIL = 'guardado@exemplo.com'"))
                .toInt(),
            1);
  // The generator keeps what New took (at most one value), and is never set back.
  const qint64 after =
      db.Scalar(QStringLiteral("select gen_id(GEN_USUARIO, 0) from RDB$DATABASE")).toLongLong();
  EXPECT_GE(after, generator);
  EXPECT_LE(after, generator + (c.state.takesCode ? 1 : 0));
  if (c.engine == Engine::Server) {
    EXPECT_TRUE(WaitFor(
        [&] {
          return db.Scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = :P1"),
                           {program.Pid()})
                     .toInt() == 0;
        },
        3000))
        << "the program's attachment is still on the server";
  }
}

INSTANTIATE_TEST_SUITE_P(StatesAndEngines, Signals, ::testing::ValuesIn(Cases()), [](const auto& info) {
  const Case& c = info.param;
  return std::string(EngineName(c.engine)) + (c.sig == SIGTERM ? "_SIGTERM_" : "_SIGINT_") + c.state.name;
});

}  // namespace
}  // namespace e2e
