/*
 * Runs a Firebird server of a test's own. The constructor finds the installed server program and
 * isql, takes a free loopback port and a random password, builds a root folder of links and
 * settings, and makes a security database with isql under the same environment. Any failure there
 * goes into error_ instead of being thrown. Start launches the program with Environment() and
 * polls Listening() until the port accepts connections. Freeze and Continue send SIGSTOP and
 * SIGCONT and keep frozen_, so Stop can resume a stopped process before it sends SIGTERM.
 */
#include "support/privateserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include "platform/db/fbapi.h"
#include "platform/error.h"

namespace testsupport {

namespace {

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort() {
  // The address is value-initialised, so sin_port is 0 and bind lets the kernel pick a free port;
  // getsockname then reads which one it picked. The result is 0 when bind or getsockname fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  // The socket is closed before returning, so the port is free again for the server to bind.
  return port;
}

// Asks the client library's configuration for one installed directory by its code, such as
// DIR_SBIN or DIR_BIN.
QString InstalledDir(unsigned code) {
  return QString::fromUtf8(db::fb::Master()->getConfigManager()->getDirectory(code));
}

// True only when the file opens and every byte is written; WriteOnly truncates a file that already
// exists.
bool WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace

PrivateServer::PrivateServer() {
  Firebird::IConfigManager* config = db::fb::Master()->getConfigManager();
  const QString installed = QString::fromUtf8(config->getRootDirectory());
  serverProgram_ =
      QDir(InstalledDir(Firebird::IConfigManager::DIR_SBIN)).filePath(QStringLiteral("firebird"));
  // An isql-fb found on PATH comes first; otherwise isql in the installed bin directory is used.
  QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
  if (isql.isEmpty())
    isql = QDir(InstalledDir(Firebird::IConfigManager::DIR_BIN)).filePath(QStringLiteral("isql"));
  // A missing program leaves its reason in error_ and returns, so Available() is false and Start
  // throws that reason.
  if (!QFileInfo(serverProgram_).isExecutable()) {
    error_ = QStringLiteral("the Firebird server program %1 is not installed").arg(serverProgram_);
    return;
  }
  if (!QFileInfo(isql).isExecutable()) {
    error_ = QStringLiteral("isql is not installed");
    return;
  }
  port_ = FreePort();
  // The first 20 characters of a new UUID in its Id128 form (hex digits only) become the SYSDBA
  // password of this server alone.
  password_ = QUuid::createUuid().toString(QUuid::Id128).left(20);

  // A root folder of its own: the installed messages, character sets and plug-ins, and settings
  // that give it its own port, its own shared-memory names and its own security database.
  QDir root(dir_.path());
  // root becomes the FIREBIRD folder, and lock and tmp become the FIREBIRD_LOCK and FIREBIRD_TMP
  // folders that Environment() names.
  for (const char* sub : {"root", "lock", "tmp"}) root.mkdir(QString::fromLatin1(sub));
  for (const char* entry : {"firebird.msg", "intl", "plugins", "lib", "UDF", "plugins.conf"}) {
    const QString name = QString::fromLatin1(entry);
    // `installed` is joined to the name with no separator, so the root directory string must end
    // in one. Entries missing from the installation are skipped, and the rest are linked, not
    // copied.
    if (QFileInfo::exists(installed + name)) QFile::link(installed + name, dir_.filePath("root/" + name));
  }
  const QString security = dir_.filePath(QStringLiteral("security3.fdb"));
  // The port number fills both RemoteServicePort and the IpcName suffix, so servers on different
  // ports use different shared-memory names.
  WriteFile(dir_.filePath(QStringLiteral("root/firebird.conf")),
            QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2\n"
                           "IpcName = orvo_test_%1\nUdfAccess = None\n")
                .arg(port_)
                .arg(security)
                .toUtf8());
  // Maps the alias security.db to the same file that firebird.conf names.
  WriteFile(dir_.filePath(QStringLiteral("root/databases.conf")),
            QStringLiteral("security.db = %1\n").arg(security).toUtf8());

  // Its security database, made with the embedded engine under the same settings.
  QProcess make;
  // isql gets the same FIREBIRD root, so its embedded engine reads this firebird.conf and
  // databases.conf.
  make.setProcessEnvironment(Environment());
  make.setWorkingDirectory(dir_.path());
  make.start(isql, {QStringLiteral("-q")});
  make.write(QStringLiteral("create database '%1' user SYSDBA;\n"
                            "create user SYSDBA password '%2' using plugin Srp;\n"
                            "commit;\nexit;\n")
                 .arg(security, password_)
                 .toUtf8());
  make.closeWriteChannel();
  // Success needs isql to end within 60 s with exit code 0 and the file to exist. Otherwise its
  // error and normal output go into error_, and the object stays unavailable.
  if (!make.waitForFinished(60000) || make.exitCode() != 0 || !QFileInfo::exists(security))
    error_ = QStringLiteral("could not create the security database: %1")
                 .arg(QString::fromLocal8Bit(make.readAllStandardError() + make.readAllStandardOutput()));
}

// Stop does nothing when no process runs, so destroying a server that never started is fine.
PrivateServer::~PrivateServer() { Stop(); }

// Points the engine at the private root, lock and tmp folders, and drops ISC_USER and ISC_PASSWORD
// so inherited credentials reach neither isql nor the server.
QProcessEnvironment PrivateServer::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), dir_.filePath(QStringLiteral("root")));
  env.insert(QStringLiteral("FIREBIRD_LOCK"), dir_.filePath(QStringLiteral("lock")));
  env.insert(QStringLiteral("FIREBIRD_TMP"), dir_.filePath(QStringLiteral("tmp")));
  env.remove(QStringLiteral("ISC_USER"));
  env.remove(QStringLiteral("ISC_PASSWORD"));
  return env;
}

bool PrivateServer::Listening() const {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(quint16(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

void PrivateServer::Start() {
  // Throws the reason the constructor recorded; a Start while the process already runs does
  // nothing.
  if (!Available()) throw orvo::Error(error_);
  if (Running()) return;
  process_.setProcessEnvironment(Environment());
  process_.setWorkingDirectory(dir_.path());
  // With merged channels, the readAll below collects both output streams for the error message.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(serverProgram_, {});
  if (!process_.waitForStarted(10000))
    throw orvo::Error(QStringLiteral("the Firebird server did not start: %1").arg(process_.errorString()));
  QElapsedTimer waited;
  waited.start();
  // Polls every 50 ms. When the process ends or 20 s pass, it stops the process and throws with
  // the process's output.
  while (!Listening()) {
    if (!Running() || waited.elapsed() > 20000) {
      const QString out = QString::fromLocal8Bit(process_.readAll());
      Stop();
      throw orvo::Error(
          QStringLiteral("the Firebird server does not listen on port %1: %2").arg(port_).arg(out));
    }
    QThread::msleep(50);
  }
}

// SIGSTOP goes to the process id; frozen_ tells Continue and Stop that a SIGCONT is due.
void PrivateServer::Freeze() {
  if (!Running()) throw orvo::Error(QStringLiteral("the Firebird server is not running"));
  ::kill(pid_t(process_.processId()), SIGSTOP);
  frozen_ = true;
}

void PrivateServer::Continue() {
  // Does nothing unless Freeze ran and the process still lives, so the fixture's TearDown can call
  // it after every test.
  if (!frozen_ || !Running()) return;
  ::kill(pid_t(process_.processId()), SIGCONT);
  frozen_ = false;
}

void PrivateServer::Stop() {
  if (!Running()) return;
  Continue();            // a stopped process does not take SIGTERM until it goes on
  process_.terminate();  // SIGTERM to this process id only
  // Gives SIGTERM 15 s to end the process, then sends SIGKILL and waits up to 5 s more.
  if (!process_.waitForFinished(15000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

}  // namespace testsupport
