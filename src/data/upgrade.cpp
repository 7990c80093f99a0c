#include "data/upgrade.h"

#include <QRegularExpression>
#include <memory>

#include "data/database.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

namespace data {

namespace {

QString WithoutOuterParens(QString text) {
  text = text.trimmed();
  if (text.startsWith('(') && text.endsWith(')')) text = text.mid(1, text.size() - 2).trimmed();
  return text;
}

std::unique_ptr<db::SqlQuery> Query(db::Connection& c, const QString& sql) {
  auto q = std::make_unique<db::SqlQuery>();
  q->setObjectName(QStringLiteral("quAtualizarBanco"));
  q->SetConnection(&c);
  q->SQL << sql;
  return q;
}

bool IndexExists(db::Connection& c, const QString& name) {
  auto q = Query(c, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOME"));
  q->ParamByName(QStringLiteral("NOME")).SetAsString(name);
  q->Open();
  return q->Fields(0)->AsInteger() > 0;
}

// What names a row of a table to the operator, as one expression: its primary key, or in a table
// without one the program's key column USU_COD; "" when it has neither.
QString RowKey(db::Connection& c, const QString& table, QString& title) {
  auto q = Query(
      c, QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                        "WHERE RC.RDB$RELATION_NAME = :TABELA AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                        "ORDER BY S.RDB$FIELD_POSITION"));
  q->ParamByName(QStringLiteral("TABELA")).SetAsString(table);
  q->Open();
  QStringList columns;
  for (int r = 0; r < q->RecordCount(); ++r) columns << q->RowValue(r, 0).toString();
  if (columns.isEmpty()) {
    auto key = Query(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                       ":TABELA AND RDB$FIELD_NAME = 'USU_COD'"));
    key->ParamByName(QStringLiteral("TABELA")).SetAsString(table);
    key->Open();
    if (key->Fields(0)->AsInteger() > 0) columns << QStringLiteral("USU_COD");
  }
  title = columns.join(QStringLiteral("/"));
  return columns.join(QStringLiteral(" || '/' || "));
}

// The rows that share a value of the index's key, as lines naming their primary keys, one line
// per shared value.
QStringList SharedValues(db::Connection& c, const SchemaIndex& index) {
  QString title;
  const QString pk = RowKey(c, index.table, title);
  if (pk.isEmpty()) return {};
  // Names and expressions come from the schema; a unique index admits any number of nulls.
  QStringList notNull;
  const bool computed = index.statement.contains(QStringLiteral("COMPUTED"), Qt::CaseInsensitive);
  for (const QString& part : computed ? QStringList{index.key} : index.key.split(','))
    notNull << QStringLiteral("(%1) IS NOT NULL").arg(part.trimmed());
  auto q = Query(c, QStringLiteral("SELECT K, G FROM (SELECT %1 AS K, DENSE_RANK() OVER (ORDER BY %2) AS G, "
                                   "COUNT(*) OVER (PARTITION BY %2) AS N FROM %3 WHERE %4) "
                                   "WHERE N > 1 ORDER BY G, K")
                        .arg(pk, index.key, index.table, notNull.join(QStringLiteral(" AND "))));
  q->Open();
  QStringList lines;
  QString group;
  QStringList keys;
  for (int r = 0; r <= q->RecordCount(); ++r) {
    const QString g = r < q->RecordCount() ? q->RowValue(r, 1).toString() : QString();
    if (g != group && !keys.isEmpty()) {
      lines << title + ' ' + keys.join(QStringLiteral(", "));
      keys.clear();
    }
    group = g;
    if (r < q->RecordCount()) keys << q->RowValue(r, 0).toString();
  }
  return lines;
}

}  // namespace

QList<SchemaIndex> SchemaIndexes() {
  static const QRegularExpression create(
      QStringLiteral(
          R"(^\s*CREATE\s+(UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\s*(.*)$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression computedBy(QStringLiteral(R"(^COMPUTED\s+(BY\s+)?)"),
                                             QRegularExpression::CaseInsensitiveOption);
  QList<SchemaIndex> indexes;
  for (const QString& statement : SchemaStatements()) {
    const QRegularExpressionMatch m = create.match(statement);
    if (!m.hasMatch()) continue;
    SchemaIndex index;
    index.unique = !m.captured(1).isEmpty();
    index.name = m.captured(2).toUpper();
    index.table = m.captured(3).toUpper();
    index.key = WithoutOuterParens(m.captured(4).trimmed().remove(computedBy));
    index.statement = statement;
    indexes << index;
  }
  return indexes;
}

UpgradeReport AddMissingIndexes(db::Connection& connection) {
  UpgradeReport report;
  for (const SchemaIndex& index : SchemaIndexes()) {
    if (IndexExists(connection, index.name)) {
      report.present << index.name;
      continue;
    }
    // The index is built when its transaction commits: that is where a clash is reported.
    db::Transaction transaction;
    transaction.SetConnection(&connection);
    try {
      transaction.StartTransaction();
      Query(connection, index.statement)->ExecSQL();
      transaction.Commit();
      report.added << index.name;
    } catch (const orvo::Error& e) {
      try {
        transaction.Rollback();
      } catch (const orvo::Error&) {
        // Nothing of it was kept either way; the reason that counts is the first one.
      }
      const QStringList shared = index.unique ? SharedValues(connection, index) : QStringList();
      if (shared.isEmpty())
        report.problems << QStringLiteral("%1 não foi criado: %2").arg(index.name, e.message());
      else
        report.problems << QStringLiteral("%1 não foi criado: registros de %2 repetem o valor de %3:\n  %4")
                               .arg(index.name, index.table, index.key, shared.join(QStringLiteral("\n  ")));
    }
  }
  return report;
}

void LoadWithIndexesOff(db::Connection& connection, const std::function<void()>& load) {
  QStringList off;
  auto switchOn = [&] {
    for (const QString& name : off)
      Query(connection, QStringLiteral("ALTER INDEX %1 ACTIVE").arg(name))->ExecSQL();
  };
  for (const SchemaIndex& index : SchemaIndexes()) {
    if (index.unique || !IndexExists(connection, index.name)) continue;
    Query(connection, QStringLiteral("ALTER INDEX %1 INACTIVE").arg(index.name))->ExecSQL();
    off << index.name;
  }
  try {
    load();
  } catch (...) {
    switchOn();
    throw;
  }
  switchOn();
}

}  // namespace data
