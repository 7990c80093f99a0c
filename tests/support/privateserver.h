#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

}  // namespace testsupport
