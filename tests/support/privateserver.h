#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// A Firebird server of the test's own: the installed server program run with a root folder, a
// lock folder, a temporary folder, a security database and a port on 127.0.0.1 of its own, so
// that a test can stop it and start it again without touching any other server. It is stopped by
// its process id, at the latest when the object goes.
class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();

  // False (with the reason in error()) when the server program is not installed.
  bool Available() const { return error_.isEmpty(); }
  const QString& error() const { return error_; }

  // Starts the server and waits until it accepts connections; raises orvo::Error when it does not.
  void Start();
  // Stops the server (SIGTERM, then SIGKILL) and waits for the process to end.
  void Stop();
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  // Stops the server's process where it stands (SIGSTOP) and lets it go on (SIGCONT), by its
  // process id: its connections stay open and no answer comes meanwhile, as with a server that
  // stopped answering without closing anything.
  void Freeze();
  void Continue();
  qint64 Pid() const { return process_.processId(); }

  // "127.0.0.1/port", as the Server setting names it.
  QString Host() const { return QStringLiteral("127.0.0.1/%1").arg(port_); }
  const QString& Password() const { return password_; }

 private:
  QProcessEnvironment Environment() const;
  bool Listening() const;

  QTemporaryDir dir_;
  QString error_;
  QString serverProgram_;
  QString password_;
  int port_ = 0;
  QProcess process_;
  bool frozen_ = false;
};

// A fixture whose tests share one private server (it takes a while to start): started before the
// suite's first test, stopped after its last; a test is skipped when the server program is not
// installed, and the server goes on (SIGCONT) after each test, also one that failed half-way.
class PrivateServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PrivateServer;
    if (server_->Available()) server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->Available()) GTEST_SKIP() << server_->error().toStdString();
  }
  void TearDown() override {
    if (server_ && server_->Available()) server_->Continue();
  }

  inline static PrivateServer* server_ = nullptr;
};

}  // namespace testsupport
