#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include "platform/db/field.h"

namespace db {

// One column of a pending change, as the provider writes it back.
struct ChangeColumn {
  QString name;
  FieldType type = FieldType::String;
  QVariant oldValue;  // as read from the database (update and delete)
  QVariant newValue;  // as it is to be stored (insert and update)
};

// A statement that writes one change, with one value per "?" marker in order.
struct ChangeStatement {
  QString sql;
  QVariantList params;
  // Whether the rows it touched must be counted: an insert of one row of values stores that row
  // or fails, so asking the engine (one more round trip to a server) is left out.
  bool countRows = true;
};

// Statements on `table` with double-quoted upper-case identifiers and a bound parameter for every
// value. Updates set the changed columns only; updates and deletes find their row by the value
// every comparable column had when it was read ("IS NULL" for a null).
ChangeStatement BuildInsert(const QString& table, const QVector<ChangeColumn>& columns);
ChangeStatement BuildUpdate(const QString& table, const QVector<ChangeColumn>& columns);
ChangeStatement BuildDelete(const QString& table, const QVector<ChangeColumn>& columns);

// The identifier in the database's quotes, upper case.
QString QuoteIdentifier(const QString& name);

// The first table named after FROM in a select text, or an empty text when there is none.
QString TableOfSelect(const QString& selectText);

}  // namespace db
