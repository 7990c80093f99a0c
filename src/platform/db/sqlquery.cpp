/*
 * Turns a query's SQL lines into text with positional markers and runs it on the query's
 * connection. Parsed caches the parse of the current SQL list. ParamByName and Values both look
 * names up in that parse, ignoring letter case. DoOpen and ExecSQL first pass through
 * CheckConnected, then hand Connection::Execute the parsed text and the values in marker order.
 */
#include "platform/db/sqlquery.h"

#include "platform/db/connection.h"
#include "platform/error.h"

namespace db {

// Quoted text, quoted identifiers, line comments and block comments are copied unchanged, so a
// colon inside them is never taken for a parameter. Every other ':Name' becomes '?' and adds Name
// once per occurrence, so ':A = :A' gives two markers, both named A.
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
      // The colon must not follow an identifier character, so 'a:b' is copied as it stands.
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

const ParsedSql& SqlQuery::Parsed() const {
  // The null check forces the first parse, when SQL may still equal the empty parsedFrom_.
  if (parsedFrom_ != SQL || parsed_.sql.isNull()) {
    parsed_ = ParseNamedParams(SQLText());
    parsedFrom_ = SQL;
  }
  return parsed_;
}

Param& SqlQuery::ParamByName(const QString& name) {
  bool known = false;
  for (const QString& p : Parsed().paramNames) known = known || p.compare(name, Qt::CaseInsensitive) == 0;
  if (!known)
    throw orvo::Error(QStringLiteral("%1: parâmetro \"%2\" não encontrado").arg(objectName(), name));
  for (Param& p : params_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return p;
  params_.emplace_back(name);
  return params_.back();
}

// A marker whose name has no Param yet gets an invalid QVariant, which Statement::Bind sends as
// null.
QVariantList SqlQuery::Values() const {
  QVariantList values;
  for (const QString& name : Parsed().paramNames) {
    QVariant value;
    for (const Param& p : params_)
      if (p.Name().compare(name, Qt::CaseInsensitive) == 0) value = p.AsVariant();
    values << value;
  }
  return values;
}

Connection* SqlQuery::CheckConnected() const {
  if (!connection_ || !connection_->Connected())
    throw orvo::Error(QStringLiteral("%1: a conexão com o banco de dados não está aberta").arg(objectName()));
  if (Parsed().sql.trimmed().isEmpty())
    throw orvo::Error(QStringLiteral("%1: o texto SQL está vazio").arg(objectName()));
  return connection_;
}

void SqlQuery::DoOpen(Fetched& fetched) {
  CheckConnected()->Execute(Parsed().sql, Values(), &fetched.columns, &fetched.rows);
}

void SqlQuery::ExecSQL() {
  rowsAffected_ = CheckConnected()->Execute(Parsed().sql, Values(), nullptr, nullptr, true);
}

}  // namespace db
