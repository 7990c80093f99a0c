#pragma once

#include <QStringList>
#include <QVariant>

#include "platform/db/dataset.h"

namespace db {

class Connection;

// SQL text with its named parameters (":Name") turned into positional markers, in order.
struct ParsedSql {
  QString sql;
  QStringList paramNames;  // one per marker, in the order the markers appear
};
ParsedSql ParseNamedParams(const QString& text);

// A named parameter of a query.
class Param {
 public:
  explicit Param(QString name) : name_(std::move(name)) {}
  const QString& Name() const { return name_; }
  QVariant AsVariant() const { return value_; }
  QString AsString() const { return value_.toString(); }
  void SetAsString(const QString& v) { value_ = v; }
  void SetAsInteger(int v) { value_ = v; }
  void SetAsVariant(const QVariant& v) { value_ = v; }
  void Clear() { value_ = QVariant(); }

 private:
  QString name_;
  QVariant value_;
};

// A SQL statement on a connection: SQL text lines with named parameters; Open runs a select and
// holds its rows, ExecSQL runs any other statement. It runs in the connection's transaction while
// one is active; otherwise a select runs in the connection's read-only transaction and any other
// statement in a short transaction of its own.
class SqlQuery : public DataSet {
  Q_OBJECT
 public:
  explicit SqlQuery(QObject* parent = nullptr) : DataSet(parent) {}

  Connection* connection() const { return connection_; }
  void SetConnection(Connection* c) { connection_ = c; }

  QStringList SQL;  // the statement, one line per entry
  QString SQLText() const { return SQL.join('\n'); }

  // The parameter of that name (ignoring letter case) in the current SQL text.
  Param& ParamByName(const QString& name);
  void ExecSQL();
  // Rows the last ExecSQL inserted, changed or deleted.
  quint64 RowsAffected() const { return rowsAffected_; }

 protected:
  void DoOpen(Fetched& fetched) override;

 private:
  // The text with positional markers and the values of its parameters, in marker order.
  const ParsedSql& Parsed() const;
  QVariantList Values() const;
  Connection* CheckConnected() const;

  std::vector<Param> params_;
  Connection* connection_ = nullptr;
  quint64 rowsAffected_ = 0;
  mutable QStringList parsedFrom_;
  mutable ParsedSql parsed_;
};

}  // namespace db
