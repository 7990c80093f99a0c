#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace db {

// One column of a pending change, as the provider writes it back.
struct ChangeColumn {
  QString name;          // as the database spells it
  QVariant oldValue;     // as read (a StoredValue, or null): update and delete find their row by it
  QVariant newValue;     // as it is to be stored: insert and update
  bool matched = true;   // part of the row match (a blob is not)
  bool changed = true;   // update: the value differs from the one read
  bool returned = true;  // read back after an insert or update (a blob is not)
};

// A statement that writes one change, with one value per "?" marker in order.
struct ChangeStatement {
  enum class Kind { Insert, Update, Delete };
  Kind kind = Kind::Insert;
  QString sql;
  QVariantList params;
  // What the statement returns: an update or delete first a marker that is null when no row was
  // touched, then (insert and update) these columns as stored, after the database's defaults and
  // triggers. An update or delete that would touch several rows fails as a whole and is undone.
  bool marker = false;
  QStringList returned;
};

// Statements on `table` with the identifiers in double quotes, spelled exactly as given, and a
// bound parameter for every value. An insert names the columns that have a value (the others take
// the table's defaults); an update sets the changed columns only. An update or a delete finds its
// row by the value every matched column had when it was read ("IS NULL" for a null), and returns
// a value of that row, so that a change that finds no row, or more than one, is known.
ChangeStatement BuildInsert(const QString& table, const QVector<ChangeColumn>& columns);
ChangeStatement BuildUpdate(const QString& table, const QVector<ChangeColumn>& columns);
ChangeStatement BuildDelete(const QString& table, const QVector<ChangeColumn>& columns);

// The identifier in the database's quotes, spelled as given (a quote inside it doubled).
QString QuoteIdentifier(const QString& name);

}  // namespace db
