#include "platform/db/updatesql.h"

#include <QRegularExpression>
#include <QStringList>

namespace db {

QString QuoteIdentifier(const QString& name) {
  QString upper = name.toUpper();
  upper.replace('"', QStringLiteral("\"\""));
  return '"' + upper + '"';
}

QString TableOfSelect(const QString& selectText) {
  static const QRegularExpression from(
      QStringLiteral("\\bfrom\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = from.match(selectText);
  if (!m.hasMatch()) return {};
  QString name = m.captured(1);
  if (name.startsWith('"'))
    return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return name.toUpper();
}

namespace {

bool Comparable(FieldType t) { return t != FieldType::Blob; }

// Wraps a data-changing statement in a block that reports how many rows it touched: Qt's
// Firebird driver does not report the count of an UPDATE or DELETE by itself.
class Block {
 public:
  explicit Block(const QString& table) : table_(QuoteIdentifier(table)) {}

  // Declares a parameter typed like the column and returns its name inside the block.
  QString Bind(const ChangeColumn& column, const QVariant& value) {
    const QString p = QStringLiteral("P%1").arg(params_.size());
    decls_ << QStringLiteral("%1 TYPE OF COLUMN %2.%3 = ?").arg(p, table_, QuoteIdentifier(column.name));
    params_ << value;
    return ':' + p;
  }

  // The condition "column equals its value as read".
  QString Match(const ChangeColumn& c) {
    if (c.oldValue.isNull()) return QuoteIdentifier(c.name) + QStringLiteral(" IS NULL");
    return QuoteIdentifier(c.name) + QStringLiteral(" = ") + Bind(c, c.oldValue);
  }

  const QString& table() const { return table_; }

  ChangeStatement Finish(const QString& statement) {
    QString sql = QStringLiteral("EXECUTE BLOCK ");
    if (!decls_.isEmpty()) sql += '(' + decls_.join(QStringLiteral(", ")) + QStringLiteral(") ");
    sql += QStringLiteral("RETURNS (ROWS_AFFECTED INTEGER) AS BEGIN ") + statement +
           QStringLiteral("; ROWS_AFFECTED = ROW_COUNT; SUSPEND; END");
    return {sql, params_};
  }

 private:
  QString table_;
  QStringList decls_;
  QVariantList params_;
};

QString WhereAll(Block& b, const QVector<ChangeColumn>& columns) {
  QStringList conds;
  for (const auto& c : columns)
    if (Comparable(c.type)) conds << b.Match(c);
  return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

}  // namespace

ChangeStatement BuildInsert(const QString& table, const QVector<ChangeColumn>& columns) {
  Block b(table);
  QStringList names, values;
  for (const auto& c : columns) {
    names << QuoteIdentifier(c.name);
    values << b.Bind(c, c.newValue);
  }
  return b.Finish(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(b.table(), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
}

ChangeStatement BuildUpdate(const QString& table, const QVector<ChangeColumn>& columns) {
  Block b(table);
  QStringList sets;
  for (const auto& c : columns) {
    const bool same = c.oldValue.isNull() == c.newValue.isNull() && c.oldValue == c.newValue;
    if (!same) sets << QuoteIdentifier(c.name) + QStringLiteral(" = ") + b.Bind(c, c.newValue);
  }
  if (sets.isEmpty()) {
    // Nothing changed: still confirm that the row is there as it was read.
    const QString where = WhereAll(b, columns);
    return b.Finish(QStringLiteral("UPDATE %1 SET %2 = %2%3")
                        .arg(b.table(), QuoteIdentifier(columns.value(0).name), where));
  }
  const QString set = sets.join(QStringLiteral(", "));
  const QString where = WhereAll(b, columns);
  return b.Finish(QStringLiteral("UPDATE %1 SET %2%3").arg(b.table(), set, where));
}

ChangeStatement BuildDelete(const QString& table, const QVector<ChangeColumn>& columns) {
  Block b(table);
  const QString where = WhereAll(b, columns);
  return b.Finish(QStringLiteral("DELETE FROM %1%2").arg(b.table(), where));
}

}  // namespace db
