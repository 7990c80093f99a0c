// SIGTERM and SIGINT end the program promptly in every state, and leave the database clean.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "e2e/desktop.h"

namespace e2e {
namespace {

// Keys pressed in one window, and what shows that the program has taken them.
struct Step {
  QStringList keys;
  QString window;  // the window that then opens and takes the focus (none: the same window)
  QString typed;   // typed afterwards; the focused field then holds it
};

struct State {
  const char* name;
  std::vector<Step> steps;  // from the main window
  bool takesCode;           // New took a value of the generator
};

struct Case {
  Engine engine;
  int sig;
  State state;
};

const Step kOpenUsers{{QStringLiteral("F12")}, kUserTitle, {}};

const State kStates[] = {
    {"idle", {}, false},
    {"browse", {kOpenUsers}, false},
    {"edit", {kOpenUsers, {{QStringLiteral("F2")}, {}, QStringLiteral("MEIO DIGITADO")}}, true},
    // Save without an e-mail: the message box is open, the transaction too.
    {"message", {kOpenUsers, {{QStringLiteral("F2"), QStringLiteral("F4")}, kMessageTitle, {}}}, true},
    {"lookup",
     {kOpenUsers, {{QStringLiteral("ctrl+f")}, QStringLiteral("Consulta de"), QStringLiteral("123")}},
     false},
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
  ASSERT_FALSE(main.isEmpty()) << program.Describe();
  program.Focus(main);
  for (const Step& step : c.state.steps) {
    program.Key(step.keys);
    if (!step.window.isEmpty()) {
      ASSERT_FALSE(program.WaitActive(step.window).isEmpty())
          << step.window.toStdString() << " did not open: " << program.Describe();
    }
    if (!step.typed.isEmpty()) {
      program.Type(step.typed);
      ASSERT_TRUE(program.FieldHolds(step.typed)) << "the typing did not arrive: " << program.Describe();
    }
  }
  if (c.engine == Engine::Server) {
    // Its connection; with the user window open, also the attachment on which it receives other
    // desks' events, which its own thread makes.
    const int attachments =
        db.Scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = :P1"), {program.Pid()})
            .toInt();
    EXPECT_GE(attachments, 1);
    EXPECT_LE(attachments, c.state.steps.empty() ? 1 : 2);
  }

  // The program ends within about a second by design (app/termination.h); the time is shown, not
  // held against a limit, which a loaded machine could exceed.
  QElapsedTimer clock;
  clock.start();
  program.Signal(c.sig);
  ASSERT_TRUE(program.WaitEnded()) << "still running after the signal";
  std::printf("[          ] ended %lld ms after the signal\n", static_cast<long long>(clock.elapsed()));
  EXPECT_TRUE(program.EndedBySignal()) << program.Describe();
  EXPECT_EQ(program.ExitCode(), c.sig) << program.Describe();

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
    EXPECT_TRUE(WaitFor([&] {
      return db.Scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = :P1"),
                       {program.Pid()})
                 .toInt() == 0;
    })) << "the program's attachment is still on the server";
  }
}

INSTANTIATE_TEST_SUITE_P(StatesAndEngines, Signals, ::testing::ValuesIn(Cases()), [](const auto& info) {
  const Case& c = info.param;
  return std::string(EngineName(c.engine)) + (c.sig == SIGTERM ? "_SIGTERM_" : "_SIGINT_") + c.state.name;
});

}  // namespace
}  // namespace e2e
