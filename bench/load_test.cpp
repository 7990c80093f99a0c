// The load run in the test step: five desks for twenty seconds on the test server, and the audit
// of what they left behind asserted (counts, not speed); and the audit itself, shown a lost save.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/fbserver.h"

namespace {

// Exit code stays -1 unless the run ends normally; figures stay empty when it times out or prints
// no JSON object.
struct Outcome {
  int exitCode = -1;
  QJsonObject figures;
};

// Runs the load_bench program with --json appended, the server password passed in ISC_PASSWORD and
// its error output forwarded to the test's own. It waits up to 300000 ms (five minutes); past that
// it kills the process and records a failure.
Outcome LoadBench(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ISC_PASSWORD"), testsupport::ServerPassword());
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral(ORVO_LOAD_BENCH), args + QStringList{QStringLiteral("--json")});
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "the load run did not end";
    return {};
  }
  const QByteArray out = p.readAllStandardOutput();
  // A crash counts as exit code -1; output that does not parse as a JSON object gives empty
  // figures, which each test asserts against first.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QJsonDocument::fromJson(out).object()};
}

// Joins the strings of the "problems" array one per line; an absent key gives an empty string,
// which the tests read as no problems.
QString Problems(const QJsonObject& figures) {
  QStringList lines;
  for (const auto& v : figures[QStringLiteral("problems")].toArray()) lines << v.toString();
  return lines.join('\n');
}

class LoadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test in this fixture is skipped when ORVO_FB_SERVER is unset or empty.
    if (qEnvironmentVariableIsEmpty("ORVO_FB_SERVER"))
      GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  }
};

TEST_F(LoadRun, FiveDesksForTwentySecondsLoseNothing) {
  // Ten users where the desks meet, so that saves collide and some are refused.
  const Outcome run = LoadBench({"--desks", "5", "--seconds", "20", "--hot", "10"});
  const QJsonObject& f = run.figures;
  ASSERT_FALSE(f.isEmpty()) << "the load run gave no figures";
  EXPECT_EQ(run.exitCode, 0) << Problems(f).toStdString();
  EXPECT_TRUE(Problems(f).isEmpty()) << Problems(f).toStdString();
  EXPECT_GT(f["acknowledged"].toInt(), 50) << "the desks saved almost nothing";
  EXPECT_GT(f["savesChecked"].toInt(), 0);
  EXPECT_GT(f["conflicts"].toInt(), 0) << "no save was refused: the desks never met";
  EXPECT_EQ(f["openTransactions"].toInt(), 0);
  EXPECT_GT(f["oldestAfter"].toInt(), f["oldestBefore"].toInt());
}

TEST_F(LoadRun, TheAuditFindsASaveThatIsNotThere) {
  // With --sabotage the audit must fail the run (exit 1) and name the missing save in its
  // problems.
  const Outcome run = LoadBench({"--desks", "1", "--seconds", "3", "--sabotage"});
  ASSERT_FALSE(run.figures.isEmpty()) << "the load run gave no figures";
  EXPECT_EQ(run.exitCode, 1);
  const QString problems = Problems(run.figures);
  EXPECT_TRUE(problems.contains(QStringLiteral("não está lá"))) << problems.toStdString();
  EXPECT_TRUE(problems.contains(QStringLiteral("tem \"PERDIDO\""))) << problems.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
