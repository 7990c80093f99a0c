#include "data/database.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

static void InitSchemaResource() { Q_INIT_RESOURCE(data); }

namespace data {

namespace {

QString Literal(const QString& text) {
  return '\'' + QString(text).replace('\'', QStringLiteral("''")) + '\'';
}

QString StatusText(const ISC_STATUS* status) {
  QStringList parts;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) parts << QString::fromLocal8Bit(buf);
  return parts.join(QStringLiteral(" - "));
}

void Exec(db::Connection& c, const QString& sql) {
  QSqlQuery q(c.Database());
  if (!q.exec(sql))
    throw orvo::DatabaseError(db::DatabaseMessage(q.lastError()), q.lastError().nativeErrorCode());
}

}  // namespace

QStringList SchemaStatements() {
  InitSchemaResource();
  QFile f(QStringLiteral(":/orvo/schema.sql"));
  if (!f.open(QIODevice::ReadOnly))
    throw orvo::Error(QStringLiteral("O esquema do banco de dados não foi embutido"));
  QStringList statements;
  QString current;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("--"))) continue;
    current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + raw;
    if (line.endsWith(';')) {
      current.chop(current.size() - current.lastIndexOf(';'));
      statements << current;
      current.clear();
    }
  }
  return statements;
}

void CreateDatabaseFile(const DatabaseLocation& where) {
  if (where.server.isEmpty() && QFileInfo::exists(where.path))
    throw orvo::Error(
        QStringLiteral("O banco de dados \"%1\" já existe e não será sobrescrito").arg(where.path));
  QString sql = QStringLiteral("CREATE DATABASE ") +
                Literal(where.server.isEmpty() ? where.path : where.server + ':' + where.path);
  if (!where.user.isEmpty()) sql += QStringLiteral(" USER ") + Literal(where.user);
  if (!where.password.isEmpty()) sql += QStringLiteral(" PASSWORD ") + Literal(where.password);
  sql += QStringLiteral(" PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8");
  ISC_STATUS_ARRAY status{};
  isc_db_handle dbh = 0;
  isc_tr_handle tr = 0;
  const QByteArray bytes = sql.toUtf8();
  if (isc_dsql_execute_immediate(status, &dbh, &tr, 0, bytes.constData(), 3, nullptr))
    throw orvo::DatabaseError(QStringLiteral("Não foi possível criar o banco de dados \"%1\": %2")
                                  .arg(where.path, StatusText(status)));
  isc_detach_database(status, &dbh);
}

void CreateDatabase(const DatabaseLocation& where) {
  CreateDatabaseFile(where);
  db::Connection c;
  c.SetParam(QStringLiteral("Database"), where.path);
  c.SetParam(QStringLiteral("DriverID"), QStringLiteral("FB"));
  c.SetParam(QStringLiteral("User_Name"), where.user);
  c.SetParam(QStringLiteral("Password"), where.password);
  c.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
  c.SetParam(QStringLiteral("Server"), where.server);
  c.Open();
  for (const QString& statement : SchemaStatements()) Exec(c, statement);
  c.Close();
}

qint64 AddDemoUsers(db::Connection& connection, qint64 count) {
  if (count > 0) {
    // The loop runs inside the database: one round trip whatever the count.
    QSqlQuery q(connection.Database());
    const QString block = QStringLiteral(
        "EXECUTE BLOCK (N BIGINT = ?) AS\n"
        "  DECLARE I BIGINT = 0;\n"
        "  DECLARE C INTEGER;\n"
        "BEGIN\n"
        "  WHILE (I < N) DO BEGIN\n"
        "    I = I + 1;\n"
        "    C = GEN_ID(GEN_USUARIO, 1);\n"
        "    INSERT INTO USUARIO (USU_COD, USU_NOME, USU_USUARIO, USU_SENHA, USU_EMAIL, USU_PAINEL,\n"
        "                         USU_DTCRIA, USU_DTATU, USU_STATUS)\n"
        "    VALUES (:C, 'USUÁRIO DE DEMONSTRAÇÃO ' || :C, 'DEMO' || :C, 'DEMO',\n"
        "            'demo' || :C || '@orvo.local', IIF(MOD(:C, 10) = 0, 'ADMIN', 'USER'),\n"
        "            CURRENT_DATE, CURRENT_DATE, 'SIM');\n"
        "  END\n"
        "END");
    if (!q.prepare(block)) throw orvo::DatabaseError(db::DatabaseMessage(q.lastError()));
    q.addBindValue(count);
    db::Transaction t;
    t.SetConnection(&connection);
    const bool own = !connection.InTransaction();
    if (own) t.StartTransaction();
    if (!q.exec()) {
      const QString why = db::DatabaseMessage(q.lastError());
      if (own) t.Rollback();
      throw orvo::DatabaseError(why);
    }
    if (own) t.Commit();
  }
  db::SqlQuery max;
  max.SetConnection(&connection);
  max.SQL << QStringLiteral("select max(USU_COD) from USUARIO");
  max.Open();
  return max.Fields(0)->AsLargeInt();
}

}  // namespace data
