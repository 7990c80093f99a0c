#include "platform/db/sqlquery.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/db/connection.h"
#include "platform/error.h"

namespace db {

ParsedSql ParseNamedParams(const QString& text) {
  ParsedSql out;
  out.sql.reserve(text.size());
  auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; };
  const int n = int(text.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == '\'' || c == '"') {  // quoted text or identifier, copied as it stands
      int j = i + 1;
      while (j < n && !(text[j] == c && !(j + 1 < n && text[j + 1] == c))) j += (text[j] == c) ? 2 : 1;
      out.sql += text.mid(i, j - i + 1);
      i = j;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      int j = text.indexOf('\n', i);
      if (j < 0) j = n - 1;
      out.sql += text.mid(i, j - i + 1);
      i = j;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      int j = text.indexOf(QStringLiteral("*/"), i + 2);
      j = j < 0 ? n - 1 : j + 1;
      out.sql += text.mid(i, j - i + 1);
      i = j;
    } else if (c == ':' && i + 1 < n && (text[i + 1].isLetter() || text[i + 1] == '_') &&
               (i == 0 || !isIdent(text[i - 1]))) {
      int j = i + 1;
      while (j < n && isIdent(text[j])) ++j;
      out.paramNames.append(text.mid(i + 1, j - i - 1));
      out.sql += '?';
      i = j - 1;
    } else {
      out.sql += c;
    }
  }
  return out;
}

Param& SqlQuery::ParamByName(const QString& name) {
  const ParsedSql parsed = ParseNamedParams(SQLText());
  bool known = false;
  for (const QString& p : parsed.paramNames) known = known || p.compare(name, Qt::CaseInsensitive) == 0;
  if (!known)
    throw orvo::Error(QStringLiteral("%1: parâmetro \"%2\" não encontrado").arg(objectName(), name));
  for (Param& p : params_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return p;
  params_.emplace_back(name);
  return params_.back();
}

QSqlQuery SqlQuery::Execute() {
  if (!connection_ || !connection_->Connected())
    throw orvo::Error(QStringLiteral("%1: a conexão com o banco de dados não está aberta").arg(objectName()));
  const ParsedSql parsed = ParseNamedParams(SQLText());
  if (parsed.sql.trimmed().isEmpty())
    throw orvo::Error(QStringLiteral("%1: o texto SQL está vazio").arg(objectName()));
  QSqlQuery q(connection_->Database());
  q.setForwardOnly(true);
  if (!q.prepare(parsed.sql))
    throw orvo::DatabaseError(DatabaseMessage(q.lastError()), q.lastError().nativeErrorCode());
  for (const QString& name : parsed.paramNames) {
    QVariant value;
    for (const Param& p : params_)
      if (p.Name().compare(name, Qt::CaseInsensitive) == 0) value = p.AsVariant();
    q.addBindValue(value);
  }
  if (!q.exec()) throw orvo::DatabaseError(DatabaseMessage(q.lastError()), q.lastError().nativeErrorCode());
  return q;
}

namespace {
FieldType TypeOf(const QSqlField& f) {
  switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
      return FieldType::Integer;
    case QMetaType::LongLong:
      return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
      return FieldType::Float;
    case QMetaType::QDate:
      return FieldType::Date;
    case QMetaType::QTime:
      return FieldType::Time;
    case QMetaType::QDateTime:
      return FieldType::DateTime;
    case QMetaType::QByteArray:
      return FieldType::Blob;
    default:
      return FieldType::String;
  }
}
}  // namespace

void SqlQuery::DoOpen(std::vector<ColumnDef>& columns, std::vector<RowValues>& rows) {
  QSqlQuery q = Execute();
  const QSqlRecord rec = q.record();
  const QString cs = connection_->CharacterSet().toUpper();
  const int bytesPerChar = (cs == QLatin1String("UTF8") || cs == QLatin1String("UTF-8")) ? 4 : 1;
  for (int i = 0; i < rec.count(); ++i) {
    const QSqlField f = rec.field(i);
    const FieldType t = TypeOf(f);
    columns.push_back(
        {f.name(), t, t == FieldType::String ? std::max(0, int(f.length()) / bytesPerChar) : 0});
  }
  while (q.next()) {
    RowValues values(rec.count());
    for (int i = 0; i < rec.count(); ++i) values[i] = q.value(i);
    rows.push_back(std::move(values));
  }
  if (q.lastError().isValid())
    throw orvo::DatabaseError(DatabaseMessage(q.lastError()), q.lastError().nativeErrorCode());
  // Leaving scope frees the statement and ends its read transaction: the rows are held here.
}

void SqlQuery::ExecSQL() {
  QSqlQuery q = Execute();
  q.finish();
}

}  // namespace db
