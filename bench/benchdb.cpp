/*
 * Sets up what every benchmark shares: the options, kept file-wide once ParseBenchOptions has run,
 * the database file of the chosen size, made and filled on first use and upgraded afterwards, the
 * connection parameters for the embedded engine or a server, and readings of the process's memory.
 * ParseBenchOptions comes first, since the other functions read what it stored.
 */
#include "benchdb.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "data/UDM.h"
#include "data/database.h"
#include "data/upgrade.h"
#include "support/delayproxy.h"

namespace {
BenchOptions options;

// Names a size for the file name: 1000000 gives "1M", 50000 gives "50K" and 1500 stays "1500".
QString SizeName(qint64 users) {
  if (users % 1000000 == 0) return QStringLiteral("%1M").arg(users / 1000000);
  if (users % 1000 == 0) return QStringLiteral("%1K").arg(users / 1000);
  return QString::number(users);
}

}  // namespace

BenchOptions ParseBenchOptions(int& argc, char** argv) {
  // The arguments not taken as options are copied down to out, so the benchmark library sees only
  // its own; argv[0] stays where it is.
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Accepts both "--users=5" and "--users 5"; the second form also consumes the next argument by
    // advancing i. A name followed by anything but '=' does not match.
    auto value = [&](const char* name) -> const char* {
      const size_t n = std::strlen(name);
      if (std::strncmp(a, name, n) == 0 && a[n] == '=') return a + n + 1;
      if (std::strcmp(a, name) == 0 && i + 1 < argc) return argv[++i];
      return nullptr;
    };
    if (const char* v = value("--users"))
      options.users = QString::fromUtf8(v).toLongLong();
    else if (const char* v = value("--data"))
      options.dataDir = QString::fromUtf8(v);
    else if (const char* v = value("--server"))
      options.server = QString::fromUtf8(v);
    else if (const char* v = value("--password"))
      options.password = QString::fromUtf8(v);
    else if (const char* v = value("--delay"))
      options.delayMs = QString::fromUtf8(v).toInt();
    else if (std::strcmp(a, "--roundtrips") == 0)
      options.roundTrips = true;
    else
      argv[out++] = argv[i];
  }
  argc = out;
  if (options.password.isEmpty()) options.password = qEnvironmentVariable("ISC_PASSWORD");
  return options;
}

const BenchOptions& Options() { return options; }

QString BenchDataDir() {
  const QString dir =
      options.dataDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/bench-data" : options.dataDir;
  QDir().mkpath(dir);
  return dir;
}

QString BenchDatabase(const QString& name, const std::function<void(db::Connection&)>& fill) {
  const QString path = BenchDataDir() + "/" + name + ".fdb";
  // True when the file was there before this call: it is then only upgraded and never filled
  // again, whatever fill would add.
  const bool made = QFileInfo::exists(path);
  if (!made) data::CreateDatabase({path, {}, {}, {}});
  db::Connection c;
  data::OpenDatabase(c, {path, {}, {}, {}});
  if (made)
    data::UpgradeSchema(c);  // a file made before the schema had all it has now
  else
    data::LoadWithIndexesOff(c, [&] { fill(c); });
  return path;
}

QString BenchDatabasePath() {
  return BenchDatabase("users-" + SizeName(options.users),
                       [](db::Connection& c) { data::AddDemoUsers(c, options.users); });
}

QStringList BenchConnectionParams() {
  QString path = BenchDatabasePath();
  QStringList params{"Database=" + path, "DriverID=FB", "CharacterSet=UTF8"};
  if (options.server.isEmpty()) return params;
  // The server runs as its own user: it gets a copy in a folder it can reach.
  const QString dir = QDir::tempPath() + "/orvo-bench";
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
  const QString copy = dir + "/" + QFileInfo(path).fileName();
  // A copy left by an earlier run is reused as it is, with the rows it had then.
  if (!QFileInfo::exists(copy)) {
    QFile::copy(path, copy);
    QFile::setPermissions(copy, QFileDevice::Permissions(0x6666));
  }
  return {"Database=" + copy,
          "DriverID=FB",
          "CharacterSet=UTF8",
          "User_Name=SYSDBA",
          "Password=" + options.password,
          "Server=" + ServerThroughDelay(options.server, options.delayMs)};
}

QString ServerThroughDelay(const QString& server, int delayMs) {
  if (delayMs <= 0) return server;
  const int port = server.contains('/') ? server.section('/', 1).toInt() : 3050;
  // Half the delay each way: a round trip waits for all of it.
  static DelayProxy proxy(port, delayMs / 2);
  return QStringLiteral("127.0.0.1/%1").arg(proxy.Port());
}

void ConfigureBenchConnection(db::Connection& c) {
  c.ClearParams();
  for (const QString& p : BenchConnectionParams()) c.SetParam(p.section('=', 0, 0), p.section('=', 1));
}

void ConnectDataModule() {
  // Only the first call creates and opens DM; later calls find it and return.
  if (DM) return;
  DM = new TDM;
  ConfigureBenchConnection(*DM->Connection);
  DM->Connection->Open();
}

namespace {
long StatusKiB(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
  return 0;
}
}  // namespace

long ResidentKiB() { return StatusKiB("VmRSS:"); }
long PeakResidentKiB() { return StatusKiB("VmHWM:"); }

void ResetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  // Writing 5 resets the VmHWM high-water mark that PeakResidentKiB reads to the current resident
  // size.
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
