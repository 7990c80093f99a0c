#include "data/upgrade.h"

#include <QRegularExpression>
#include <QSet>
#include <limits>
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

// Where the database lists the objects of a kind, and the column with their names.
std::pair<QString, QString> Catalog(SchemaKind kind) {
  switch (kind) {
    case SchemaKind::Table:
      return {QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME")};
    case SchemaKind::Sequence:
      return {QStringLiteral("RDB$GENERATORS"), QStringLiteral("RDB$GENERATOR_NAME")};
    case SchemaKind::Procedure:
      return {QStringLiteral("RDB$PROCEDURES"), QStringLiteral("RDB$PROCEDURE_NAME")};
    case SchemaKind::Trigger:
      return {QStringLiteral("RDB$TRIGGERS"), QStringLiteral("RDB$TRIGGER_NAME")};
    case SchemaKind::Index:
      break;
  }
  return {QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME")};
}

// The first column of the first row of `sql`, with :NOME bound to `name`; null without a row.
QVariant Lookup(db::Connection& c, const QString& sql, const QString& name) {
  auto q = Query(c, sql);
  q->ParamByName(QStringLiteral("NOME")).SetAsString(name);
  q->Open();
  return q->IsEmpty() ? QVariant() : q->Fields(0)->AsVariant();
}

bool Exists(db::Connection& c, SchemaKind kind, const QString& name) {
  const auto [catalog, column] = Catalog(kind);
  return Lookup(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :NOME").arg(catalog, column), name)
             .toInt() > 0;
}

bool IndexExists(db::Connection& c, const QString& name) { return Exists(c, SchemaKind::Index, name); }

bool Inactive(db::Connection& c, const QString& index) {
  return Lookup(c, QStringLiteral("SELECT RDB$INDEX_INACTIVE FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOME"),
                index)
             .toInt() != 0;
}

bool Computed(const SchemaObject& index) {
  return index.statement.contains(QStringLiteral("COMPUTED"), Qt::CaseInsensitive);
}

// An expression as compared: without blanks, letter case or enclosing parentheses.
QString Normalized(const QString& expression) {
  QString text = expression.simplified().remove(' ').toUpper();
  while (text.startsWith('(') && text.endsWith(')')) text = text.mid(1, text.size() - 2);
  return text;
}

// True when the database made a computed index of the schema with another expression.
bool Changed(db::Connection& c, const SchemaObject& index) {
  if (!Computed(index)) return false;
  const QString stored =
      Lookup(c, QStringLiteral("SELECT RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOME"),
             index.name)
          .toString();
  return Normalized(stored) != Normalized(index.key);
}

// Runs `work` in a transaction of its own and commits; on a failure nothing of it is kept and the
// failure is raised. The engine makes an index when its transaction commits: that is where a
// clash with the rows shows.
void RunInTransaction(db::Connection& c, const std::function<void()>& work) {
  db::Transaction transaction;
  transaction.SetConnection(&c);
  transaction.StartTransaction();
  try {
    work();
    transaction.Commit();
  } catch (const orvo::Error&) {
    try {
      transaction.Rollback();
    } catch (const orvo::Error&) {
      // Nothing of it was kept either way; the reason that counts is the first one.
    }
    throw;
  }
}

void SwitchIndexes(db::Connection& c, const QStringList& names, bool on) {
  for (const QString& name : names)
    Query(c, QStringLiteral("ALTER INDEX %1 %2")
                 .arg(name, on ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")))
        ->ExecSQL();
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
QStringList SharedValues(db::Connection& c, const SchemaObject& index) {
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

// ---- The words of the names -------------------------------------------------------------------

const QString kWordTable = QStringLiteral("USUARIO_PALAVRA");
// What the word search consists of.
const QStringList kWordObjects = {kWordTable, QStringLiteral("IDX_USUARIO_PALAVRA_COD"),
                                  QStringLiteral("USUARIO_PALAVRAS"), QStringLiteral("TG_USUARIO_PALAVRAS"),
                                  QStringLiteral("IDX_USUARIO_PALAVRA_LOC")};

// Why the word search cannot be added, or "" when it can. It copies the names into UTF8 text;
// names kept without a character set (NONE, OCTETS) do not convert, and its trigger would then
// refuse every save of a name with an accent.
QString WordsUnmet(db::Connection& c) {
  const QVariant charset =
      Lookup(c,
             QStringLiteral("SELECT F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS R "
                            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                            "WHERE R.RDB$RELATION_NAME = 'USUARIO' AND R.RDB$FIELD_NAME = :NOME"),
             QStringLiteral("USU_NOME"));
  if (!charset.isValid()) return QStringLiteral("a tabela USUARIO não tem a coluna USU_NOME");
  if (charset.toInt() != 0 && charset.toInt() != 1) return {};
  return QStringLiteral(
             "a coluna USUARIO.USU_NOME não tem conjunto de caracteres (%1), e seus nomes não se convertem "
             "para "
             "UTF8")
      .arg(charset.toInt() == 0 ? QStringLiteral("NONE") : QStringLiteral("OCTETS"));
}

// Writes the words of the users who have none yet, a batch of users at a time, each batch in a
// transaction of its own. The trigger is in place already: the users that desks save meanwhile
// get their words from it, and none are written twice.
void FillWords(db::Connection& c, const UpgradeProgress& progress) {
  constexpr int kBatch = 20000;
  auto count = Query(c, QStringLiteral("SELECT COUNT(*) FROM USUARIO"));
  count->Open();
  const qint64 total = count->Fields(0)->AsLargeInt();
  // Positional markers: the colons inside the block name its own variables.
  const QString batch = QStringLiteral(
      "EXECUTE BLOCK (DEPOIS INTEGER = ?, LOTE INTEGER = ?) RETURNS (ULTIMO INTEGER, LIDOS INTEGER) AS\n"
      "  DECLARE C INTEGER;\n"
      "  DECLARE NOME VARCHAR(1000) CHARACTER SET UTF8;\n"
      "  DECLARE POSICAO SMALLINT;\n"
      "  DECLARE TEXTO VARCHAR(150) CHARACTER SET UTF8;\n"
      "BEGIN\n"
      "  ULTIMO = DEPOIS;\n"
      "  LIDOS = 0;\n"
      "  FOR SELECT FIRST (:LOTE) USU_COD, LEFT(USU_NOME, 1000) FROM USUARIO\n"
      "      WHERE USU_COD > :DEPOIS ORDER BY USU_COD INTO :C, :NOME DO BEGIN\n"
      "    IF (NOT EXISTS (SELECT 1 FROM USUARIO_PALAVRA WHERE UPA_COD = :C)) THEN\n"
      "      FOR SELECT POSICAO, TEXTO FROM USUARIO_PALAVRAS(:NOME) INTO :POSICAO, :TEXTO DO\n"
      "        INSERT INTO USUARIO_PALAVRA (UPA_COD, UPA_POS, UPA_TEXTO, UPA_NOME)\n"
      "          VALUES (:C, :POSICAO, :TEXTO, LEFT(:NOME, 150));\n"
      "    ULTIMO = C;\n"
      "    LIDOS = LIDOS + 1;\n"
      "  END\n"
      "  SUSPEND;\n"
      "END");
  qint64 done = 0;
  QVariant after = std::numeric_limits<int>::min();
  if (progress.filling) progress.filling(kWordTable, 0, total);
  for (int read = kBatch; read == kBatch;) {
    std::vector<db::ColumnDef> columns;
    std::vector<db::RowValues> rows;
    RunInTransaction(c, [&] { c.Execute(batch, {after, kBatch}, &columns, &rows); });
    read = rows.empty() ? 0 : rows[0].value(1).toInt();
    if (read == 0) break;
    after = rows[0].value(0);
    done += read;
    // Desks may add users meanwhile.
    if (progress.filling) progress.filling(kWordTable, done, std::max(total, done));
  }
}

// A table the upgrade fills from the rows that exist when it makes the table, and what fills it.
struct Fill {
  QString table;
  void (*run)(db::Connection&, const UpgradeProgress&);
};
const Fill kFills[] = {{kWordTable, FillWords}};

// Objects that need something of the database, and why it is missing ("" when it is not).
struct Requirement {
  QStringList objects;
  QString (*unmet)(db::Connection&);
};
const Requirement kRequirements[] = {{kWordObjects, WordsUnmet}};

}  // namespace

QList<SchemaObject> SchemaObjects() {
  static const QRegularExpression index(
      QStringLiteral(
          R"(^\s*CREATE\s+(UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\s*(.*)$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression computedBy(QStringLiteral(R"(^COMPUTED\s+(BY\s+)?)"),
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression other(
      QStringLiteral(
          R"(^\s*CREATE\s+(TABLE|SEQUENCE|GENERATOR|PROCEDURE|TRIGGER)\s+(\w+)(?:\s+FOR\s+(\w+))?)"),
      QRegularExpression::CaseInsensitiveOption);
  QList<SchemaObject> objects;
  for (const QString& statement : SchemaStatements()) {
    SchemaObject object;
    object.statement = statement;
    if (const QRegularExpressionMatch m = index.match(statement); m.hasMatch()) {
      object.kind = SchemaKind::Index;
      object.unique = !m.captured(1).isEmpty();
      object.name = m.captured(2).toUpper();
      object.table = m.captured(3).toUpper();
      object.key = WithoutOuterParens(m.captured(4).trimmed().remove(computedBy));
    } else if (const QRegularExpressionMatch o = other.match(statement); o.hasMatch()) {
      const QString kind = o.captured(1).toUpper();
      object.kind = kind == QLatin1String("TABLE")       ? SchemaKind::Table
                    : kind == QLatin1String("PROCEDURE") ? SchemaKind::Procedure
                    : kind == QLatin1String("TRIGGER")   ? SchemaKind::Trigger
                                                         : SchemaKind::Sequence;
      object.name = o.captured(2).toUpper();
      object.table = object.kind == SchemaKind::Table ? object.name : o.captured(3).toUpper();
    } else {
      continue;
    }
    objects << object;
  }
  return objects;
}

QString KindName(SchemaKind kind) {
  switch (kind) {
    case SchemaKind::Table:
      return QStringLiteral("Tabela");
    case SchemaKind::Sequence:
      return QStringLiteral("Sequência");
    case SchemaKind::Procedure:
      return QStringLiteral("Procedimento");
    case SchemaKind::Trigger:
      return QStringLiteral("Gatilho");
    case SchemaKind::Index:
      break;
  }
  return QStringLiteral("Índice");
}

QString ChangeText(const SchemaChange& change) {
  const bool feminine = change.kind == SchemaKind::Table || change.kind == SchemaKind::Sequence;
  const QString done = change.rebuilt ? QStringLiteral("refeit") : QStringLiteral("criad");
  return QStringLiteral("%1 %2%3: %4")
      .arg(KindName(change.kind), done, feminine ? QStringLiteral("a") : QStringLiteral("o"), change.name);
}

QList<SchemaObject> SchemaIndexes() {
  QList<SchemaObject> indexes;
  for (const SchemaObject& object : SchemaObjects())
    if (object.kind == SchemaKind::Index) indexes << object;
  return indexes;
}

UpgradeReport UpgradeSchema(db::Connection& connection, const UpgradeProgress& progress) {
  UpgradeReport report;
  const QList<SchemaObject> objects = SchemaObjects();
  auto made = [&](const SchemaObject& object, bool rebuilt) {
    report.changes << SchemaChange{object.kind, object.name, rebuilt};
    if (progress.changed) progress.changed(report.changes.last());
  };

  // What a requirement keeps out is reported once, by what it keeps out.
  QSet<QString> barred;
  for (const Requirement& requirement : kRequirements) {
    QStringList missing;
    for (const SchemaObject& object : objects)
      if (requirement.objects.contains(object.name) && !Exists(connection, object.kind, object.name))
        missing << object.name;
    if (missing.isEmpty()) continue;
    if (const QString why = requirement.unmet(connection); !why.isEmpty()) {
      for (const QString& name : missing) barred.insert(name);
      report.problems
          << QStringLiteral("%1 não foram criados: %2").arg(missing.join(QStringLiteral(", ")), why);
    }
  }

  QStringList createdTables;
  for (const SchemaObject& object : objects) {
    if (object.kind == SchemaKind::Sequence || barred.contains(object.name)) continue;
    const bool exists = Exists(connection, object.kind, object.name);
    const bool rebuild = exists && object.kind == SchemaKind::Index && Changed(connection, object);
    if (exists && !rebuild) {
      report.present << object.name;
      continue;
    }
    try {
      RunInTransaction(connection, [&] {
        if (rebuild) connection.Execute(QStringLiteral("DROP INDEX %1").arg(object.name), {});
        // As written: the colons in a trigger's body name its variables, not parameters.
        connection.Execute(object.statement, {});
      });
      if (object.kind == SchemaKind::Table) createdTables << object.name;
      made(object, rebuild);
    } catch (const orvo::Error& e) {
      const QStringList shared = object.kind == SchemaKind::Index && object.unique
                                     ? SharedValues(connection, object)
                                     : QStringList();
      const QString what = KindName(object.kind) + ' ' + object.name;
      if (shared.isEmpty())
        report.problems << QStringLiteral("%1 não foi criado: %2").arg(what, e.message());
      else
        report.problems << QStringLiteral("%1 não foi criado: registros de %2 repetem o valor de %3:\n  %4")
                               .arg(what, object.table, object.key, shared.join(QStringLiteral("\n  ")));
    }
  }

  // A table made now is filled with its computed indexes switched off, which are then built once
  // (several times faster than keeping them up to date row by row). One that an earlier run left
  // switched off was being filled when that run was stopped: the fill goes on from there.
  for (const Fill& fill : kFills) {
    if (!Exists(connection, SchemaKind::Table, fill.table)) continue;
    QStringList off;
    for (const SchemaObject& index : objects)
      if (index.kind == SchemaKind::Index && index.table == fill.table && Computed(index) && !index.unique &&
          IndexExists(connection, index.name) &&
          (createdTables.contains(fill.table) || Inactive(connection, index.name)))
        off << index.name;
    if (!createdTables.contains(fill.table) && off.isEmpty()) continue;
    try {
      SwitchIndexes(connection, off, false);
      fill.run(connection, progress);
      SwitchIndexes(connection, off, true);
    } catch (const orvo::Error& e) {
      report.problems << QStringLiteral("Tabela %1 não foi preenchida: %2").arg(fill.table, e.message());
    }
  }
  return report;
}

void LoadWithIndexesOff(db::Connection& connection, const std::function<void()>& load) {
  QStringList off;
  for (const SchemaObject& index : SchemaIndexes())
    if (!index.unique && IndexExists(connection, index.name) && !Inactive(connection, index.name))
      off << index.name;
  SwitchIndexes(connection, off, false);
  try {
    load();
  } catch (...) {
    SwitchIndexes(connection, off, true);
    throw;
  }
  SwitchIndexes(connection, off, true);
}

}  // namespace data
