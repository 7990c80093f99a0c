#include "benchdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "data/UDM.h"
#include "data/database.h"
#include "data/upgrade.h"

namespace {
constexpr qint64 kUsers = 1000000;

void Configure(db::Connection& c, const QString& path) {
  c.SetParam("Database", path);
  c.SetParam("DriverID", "FB");
  c.SetParam("CharacterSet", "UTF8");
}
}  // namespace

QString BenchDatabasePath() {
  const QString dir = QCoreApplication::applicationDirPath() + "/bench-data";
  QDir().mkpath(dir);
  const QString path = dir + "/users-1M.fdb";
  if (!QFileInfo::exists(path)) {
    data::CreateDatabase({path, {}, {}, {}});
    db::Connection c;
    Configure(c, path);
    c.Open();
    data::LoadWithIndexesOff(c, [&] { data::AddDemoUsers(c, kUsers); });
  }
  return path;
}

void ConnectDataModule() {
  if (DM) return;
  DM = new TDM;
  Configure(*DM->Connection, BenchDatabasePath());
  DM->Connection->Open();
}
