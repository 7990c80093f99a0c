/*
 * Creates, fills and opens the program's Firebird databases. CreateDatabase runs the steps in
 * order: CreateDatabaseFile makes the empty file through the engine's dispatcher, OpenDatabase
 * points a connection at it, and each statement that SchemaStatements splits out of the schema
 * embedded as a Qt resource is executed on that connection. AddDemoUsers inserts sample users with
 * a single block run by the server and reports the highest key.
 */
#include "data/database.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/db/connection.h"
#include "platform/db/fbapi.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

// Q_INIT_RESOURCE may not be used inside a namespace, hence this helper at file scope; it
// registers the embedded resource so that ":/orvo/schema.sql" can be opened.
static void InitSchemaResource() { Q_INIT_RESOURCE(data); }

namespace data {

QStringList SchemaStatements() {
  InitSchemaResource();
  QFile f(QStringLiteral(":/orvo/schema.sql"));
  if (!f.open(QIODevice::ReadOnly))
    throw orvo::Error(QStringLiteral("O esquema do banco de dados não foi embutido"));
  // Statements end with the terminator at the end of a line: ";", or what "SET TERM" chose for
  // the procedures and triggers whose bodies hold ";" themselves (as isql-fb reads the file).
  static const QRegularExpression setTerm(QStringLiteral(R"(^SET\s+TERM\s+(\S+)\s*(\S+)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString terminator = QStringLiteral(";");
  QStringList statements;
  QString current;
  // Lines are trimmed only for the tests below; the statement keeps the raw lines, so bodies keep
  // their indentation.
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    // Blank and "--" lines are dropped only between statements; inside one they are kept as
    // written.
    if (current.isEmpty() && (line.isEmpty() || line.startsWith(QLatin1String("--")))) continue;
    if (current.isEmpty()) {
      if (const QRegularExpressionMatch m = setTerm.match(line); m.hasMatch()) {
        // "SET TERM ^ ;" and, after the bodies, "SET TERM ; ^" (the old terminator ends it).
        terminator = m.captured(1);
        continue;
      }
    }
    current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + raw;
    if (line.endsWith(terminator)) {
      // Cuts from the last terminator to the end: "END^" with terminator "^" keeps "END". Only a
      // terminator at the end of a line closes a statement, so a ";" inside a body that uses "^"
      // does not.
      current.chop(current.size() - current.lastIndexOf(terminator));
      statements << current.trimmed();
      current.clear();
    }
  }
  // Text after the last terminator is not returned.
  return statements;
}

void CreateDatabaseFile(const DatabaseLocation& where, const QString& charset) {
  // Only a local path can be checked here; with a server the file is not looked at before
  // creating.
  if (where.server.isEmpty() && QFileInfo::exists(where.path))
    throw orvo::Error(
        QStringLiteral("O banco de dados \"%1\" já existe e não será sobrescrito").arg(where.path));
  // 16384 is the page size.
  const QByteArray dpb = db::fb::CreationParameters(where.user, where.password, charset, 16384);
  const QByteArray target = (where.server.isEmpty() ? where.path : where.server + ':' + where.path).toUtf8();
  // This prefix begins the message of the error raised when the engine cannot create the database.
  db::fb::Status status(QStringLiteral("Não foi possível criar o banco de dados \"%1\": ").arg(where.path));
  Firebird::IAttachment* attachment =
      db::fb::Dispatcher()->createDatabase(status.get(), target.constData(), unsigned(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.constData()));
  // createDatabase leaves the new database attached; it is detached at once so that OpenDatabase
  // attaches afresh. A failing detach is not reported; the attachment is released instead.
  db::fb::QuietStatus detaching;
  attachment->detach(detaching.get());
  if (detaching.Failed()) attachment->release();
}

void OpenDatabase(db::Connection& connection, const DatabaseLocation& where) {
  connection.SetParam(QStringLiteral("Database"), where.path);
  connection.SetParam(QStringLiteral("DriverID"), QStringLiteral("FB"));
  connection.SetParam(QStringLiteral("User_Name"), where.user);
  connection.SetParam(QStringLiteral("Password"), where.password);
  connection.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
  connection.SetParam(QStringLiteral("Server"), where.server);
  // The tools load and index whole tables, which may take longer than a window's wait.
  connection.SetParam(QStringLiteral("ServerTimeout"), QStringLiteral("0"));
  connection.Open();
}

void CreateDatabase(const DatabaseLocation& where) {
  CreateDatabaseFile(where);
  db::Connection c;
  OpenDatabase(c, where);
  // Statements run one by one in file order, so anything a statement depends on has to come
  // earlier in the schema.
  for (const QString& statement : SchemaStatements()) c.Execute(statement, {});
  c.Close();
}

qint64 AddDemoUsers(db::Connection& connection, qint64 count) {
  if (count > 0) {
    // The loop runs inside the database: one round trip whatever the count.
    // Positional marker: the colons inside the block name its own variables.
    connection.Execute(
        QStringLiteral(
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
            "END"),
        {count});
  }
  // Reading the maximum afterwards gives the highest key, including keys that were in the table
  // before.
  db::SqlQuery max;
  max.SetConnection(&connection);
  max.SQL << QStringLiteral("select max(USU_COD) from USUARIO");
  max.Open();
  return max.Fields(0)->AsLargeInt();
}

}  // namespace data
