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

// Collects the bound values of a statement in the order of their markers.
class Values {
 public:
  QString Bind(const QVariant& value) {
    params_ << value;
    return QStringLiteral("?");
  }
  // The condition "column equals its value as read".
  QString Match(const ChangeColumn& c) {
    if (c.oldValue.isNull()) return QuoteIdentifier(c.name) + QStringLiteral(" IS NULL");
    return QuoteIdentifier(c.name) + QStringLiteral(" = ") + Bind(c.oldValue);
  }
  QString WhereAll(const QVector<ChangeColumn>& columns) {
    QStringList conds;
    for (const auto& c : columns)
      if (Comparable(c.type)) conds << Match(c);
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  }
  ChangeStatement Finish(const QString& sql, bool countRows = true) { return {sql, params_, countRows}; }

 private:
  QVariantList params_;
};

}  // namespace

ChangeStatement BuildInsert(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  QStringList names, markers;
  for (const auto& c : columns) {
    names << QuoteIdentifier(c.name);
    markers << v.Bind(c.newValue);
  }
  return v.Finish(
      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
          .arg(QuoteIdentifier(table), names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))),
      false);
}

ChangeStatement BuildUpdate(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  QStringList sets;
  for (const auto& c : columns) {
    const bool same = c.oldValue.isNull() == c.newValue.isNull() && c.oldValue == c.newValue;
    if (!same) sets << QuoteIdentifier(c.name) + QStringLiteral(" = ") + v.Bind(c.newValue);
  }
  // With nothing changed the statement still confirms that the row is there as it was read.
  const QString set = sets.isEmpty() ? QStringLiteral("%1 = %1").arg(QuoteIdentifier(columns.value(0).name))
                                     : sets.join(QStringLiteral(", "));
  const QString where = v.WhereAll(columns);
  return v.Finish(QStringLiteral("UPDATE %1 SET %2%3").arg(QuoteIdentifier(table), set, where));
}

ChangeStatement BuildDelete(const QString& table, const QVector<ChangeColumn>& columns) {
  Values v;
  const QString where = v.WhereAll(columns);
  return v.Finish(QStringLiteral("DELETE FROM %1%2").arg(QuoteIdentifier(table), where));
}

}  // namespace db
