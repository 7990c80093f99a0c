/*
 * Builds the SQL that writes one pending change back to a table, with a "?" marker for every
 * value. Each builder uses a fresh Values collector, which keeps the bound values in the order
 * their markers appear in the text. The collector also builds the row match from the matched
 * columns. Its Finish step then appends the RETURNING list: the marker first, then the returned
 * columns.
 */
#include "platform/db/updatesql.h"

namespace db {

// For example, a"b becomes "a""b".
QString QuoteIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace('"', QStringLiteral("\"\""));
  return '"' + quoted + '"';
}

namespace {

// An invalid QVariant counts as null too, so such a column is left out of an insert and matched
// with IS NULL.
bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Collects the bound values of a statement in the order of their markers.
class Values {
 public:
  // Values are kept in call order, so callers must bind in the order the markers appear in the SQL
  // text.
  QString Bind(const QVariant& value) {
    params_ << value;
    return QStringLiteral("?");
  }
  // The condition "column holds its value as read".
  QString Match(const ChangeColumn& c) {
    if (IsNull(c.oldValue)) return QuoteIdentifier(c.name) + QStringLiteral(" IS NULL");
    return QuoteIdentifier(c.name) + QStringLiteral(" = ") + Bind(c.oldValue);
  }
  QString WhereAll(const QVector<ChangeColumn>& columns) {
    QStringList conds;
    for (const auto& c : columns)
      if (c.matched) conds << Match(c);
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  }
  ChangeStatement Finish(ChangeStatement::Kind kind, const QString& sql, bool marker,
                         const QVector<ChangeColumn>& columns) {
    ChangeStatement st{kind, sql, params_, marker, {}};
    QStringList items;
    // The constant 1 comes first, so for an update or delete the first returned value is null when
    // no row was touched; a delete returns only this marker.
    if (marker) items << QStringLiteral("1");
    if (kind != ChangeStatement::Kind::Delete)
      for (const auto& c : columns)
        if (c.returned) {
          st.returned << c.name;
          items << QuoteIdentifier(c.name);
        }
    if (!items.isEmpty()) st.sql += QStringLiteral(" RETURNING ") + items.join(QStringLiteral(", "));
    return st;
  }

 private:
  QVariantList params_;
};

}  // namespace

ChangeStatement BuildInsert(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  QStringList names, markers;
  for (const auto& c : columns) {
    // A null value is left out so the column takes the table's default; with every value null,
    // DEFAULT VALUES is used.
    if (IsNull(c.newValue)) continue;
    names << QuoteIdentifier(c.name);
    markers << v.Bind(c.newValue);
  }
  const QString sql = names.isEmpty()
                          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdentifier(table))
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QuoteIdentifier(table), names.join(QStringLiteral(", ")),
                                     markers.join(QStringLiteral(", ")));
  return v.Finish(ChangeStatement::Kind::Insert, sql, false, columns);
}

ChangeStatement BuildUpdate(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  QStringList sets;
  for (const auto& c : columns)
    if (c.changed) sets << QuoteIdentifier(c.name) + QStringLiteral(" = ") + v.Bind(c.newValue);
  // With nothing changed the statement still confirms that the row is there as it was read.
  const QString set = sets.isEmpty() ? QStringLiteral("%1 = %1").arg(QuoteIdentifier(columns.value(0).name))
                                     : sets.join(QStringLiteral(", "));
  // Built after SET so that the old-value parameters follow the new-value parameters, matching the
  // order of their markers.
  const QString where = v.WhereAll(columns);
  return v.Finish(ChangeStatement::Kind::Update,
                  QStringLiteral("UPDATE %1 SET %2%3").arg(QuoteIdentifier(table), set, where), true,
                  columns);
}

ChangeStatement BuildDelete(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  const QString where = v.WhereAll(columns);
  return v.Finish(ChangeStatement::Kind::Delete,
                  QStringLiteral("DELETE FROM %1%2").arg(QuoteIdentifier(table), where), true, columns);
}

}  // namespace db
