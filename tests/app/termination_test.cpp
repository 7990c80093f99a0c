// SIGINT and SIGTERM end the process by that signal: after the close-down on the GUI thread when
// that thread is free, and without it, by the grace time, when the GUI thread is stuck.

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <cstring>
#include <string>

namespace {

TEST(Termination, TheSignalEndsTheProcessAlsoWhenTheGuiThreadIsStuck) {
  for (const char* mode : {"free", "stuck"}) {
    for (int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(mode) + " " + strsignal(sig));
      QProcess probe;
      probe.start(QStringLiteral(TERMINATION_PROBE), {QString::fromLatin1(mode)});
      ASSERT_TRUE(probe.waitForStarted(60000));
      while (!probe.canReadLine()) ASSERT_TRUE(probe.waitForReadyRead(60000)) << "the probe never got ready";
      EXPECT_EQ(probe.readLine(), "ready\n");

      ::kill(pid_t(probe.processId()), sig);
      if (!probe.waitForFinished(60000)) {
        ::kill(pid_t(probe.processId()), SIGKILL);
        probe.waitForFinished(10000);
        FAIL() << "the probe still ran a minute after the signal";
      }
      EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
      EXPECT_EQ(probe.exitCode(), sig);
      EXPECT_EQ(probe.readAllStandardOutput(), QByteArray(std::strcmp(mode, "free") == 0 ? "closed\n" : ""));
    }
  }
}

}  // namespace
