/*
 * Makes the databases for tests and opens connections to them. The server constructor has SYSDBA
 * create the database on the server. The default constructor copies a template that the embedded
 * engine creates once per process. Configure fills a connection's parameters, and Admin lazily
 * opens one connection that Exec, Scalar and InsertUser share. DataModuleTest points the data
 * module's connection at a fresh TempDatabase for each test.
 */
#include "support/tempdb.h"

#include <QDir>
#include <QFile>

#include "data/UDM.h"
#include "data/database.h"
#include "platform/error.h"

namespace testsupport {

namespace {
// Function-local statics: the folder and the template are made on the first call only, live until
// the process ends, and later calls return the same path.
QString TemplatePath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("template.fdb"));
    // Empty server, user and password, so the embedded engine creates it.
    data::CreateDatabase({p, {}, {}, {}});
    return p;
  }();
  return path;
}
}  // namespace

TempDatabase::TempDatabase(const QString& server, const QString& password)
    : server_(server), password_(password) {
  // The server runs as a user of its own.
  QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
  path_ = dir_.filePath(QStringLiteral("test.fdb"));
  data::CreateDatabase({path_, server_, QStringLiteral("SYSDBA"), password_});
}

TempDatabase::TempDatabase() {
  path_ = dir_.filePath(QStringLiteral("test.fdb"));
  // path_ lies in this object's own new folder, so the copy has no earlier file to collide with.
  if (!QFile::copy(TemplatePath(), path_))
    throw orvo::Error(QStringLiteral("could not copy the template database"));
  // Sets the copy to owner read and write, whatever permissions it kept from the template.
  QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

TempDatabase::~TempDatabase() {
  if (admin_) admin_->Close();
}

void TempDatabase::Configure(db::Connection& c) const {
  c.ClearParams();
  c.SetParam(QStringLiteral("Database"), path_);
  c.SetParam(QStringLiteral("DriverID"), QStringLiteral("FB"));
  c.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
  // On the embedded engine no user, password or server is set.
  if (server_.isEmpty()) return;
  c.SetParam(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
  c.SetParam(QStringLiteral("Password"), password_);
  c.SetParam(QStringLiteral("Server"), server_);
}

std::unique_ptr<db::Connection> TempDatabase::Connect() const {
  auto c = std::make_unique<db::Connection>();
  Configure(*c);
  c->Open();
  return c;
}

db::Connection& TempDatabase::Admin() {
  // Opened on first use and kept until the destructor closes it.
  if (!admin_) admin_ = Connect();
  return *admin_;
}

void TempDatabase::Exec(const QString& sql, const QVariantList& params) { Admin().Execute(sql, params); }

QVariant TempDatabase::Scalar(const QString& sql, const QVariantList& params) {
  std::vector<db::RowValues> rows;
  Admin().Execute(sql, params, nullptr, &rows);
  // Gives the first column of the first row, or a null QVariant when there is no row.
  return rows.empty() ? QVariant() : rows.front().value(0);
}

void TempDatabase::InsertUser(int code, const QString& name, const QString& email, const QVariant& login,
                              const QString& panel) {
  // Parameters follow the column order, so panel comes before login even though the signature
  // lists login first.
  Exec(QStringLiteral(
           "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL, USU_USUARIO, USU_STATUS, "
           "USU_DTCRIA) VALUES (?, ?, ?, ?, ?, 'SIM', DATE '2020-01-02')"),
       {code, name, email, panel, login});
}

void DataModuleTest::SetUp() {
  DM = new TDM;
  // db_ is constructed with the fixture before SetUp runs, so each test's DM connects to its own
  // fresh database.
  db_.Configure(*DM->Connection);
  DM->Connection->Open();
}

void DataModuleTest::TearDown() {
  delete DM;
  DM = nullptr;
}

}  // namespace testsupport
