#pragma once

// The Firebird server on loopback that the project's test step starts; ORVO_FB_SERVER names its
// host. Tests that need it skip when there is none.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The server's SYSDBA password: the one the package generated at install time ("" when it cannot
// be read).
inline QString ServerPassword() {
  QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const auto m = QRegularExpression(QStringLiteral("ISC_PASSWORD=\"?([^\"\\n]*)\"?"))
                     .match(QString::fromUtf8(f.readAll()));
  return m.hasMatch() ? m.captured(1) : QString();
}

// What a test needs to put a database on the server: its host ("" without a server), the SYSDBA
// password, and a temporary folder the server, which runs as its own user, can write into.
struct LoopbackServer {
  LoopbackServer() { QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)); }
  QString host = qEnvironmentVariable("ORVO_FB_SERVER");
  QString password = ServerPassword();
  QTemporaryDir dir;
};

}  // namespace testsupport
