#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace data {

// An index of the schema, as its CREATE INDEX statement declares it.
struct SchemaIndex {
  QString name;
  QString table;
  bool unique = false;
  QString key;  // what it indexes: a column list, or the expression of a computed index
  QString statement;
};

// The indexes the schema declares, in schema order.
QList<SchemaIndex> SchemaIndexes();

// What an upgrade did.
struct UpgradeReport {
  QStringList present;   // the indexes the database had already, in schema order
  QStringList added;     // the indexes created, in schema order
  QStringList problems;  // one text per index that could not be created, saying why
};

// Creates the schema's indexes that the database lacks (by name), each in a transaction of its
// own, and changes nothing else. An index that cannot be created is reported and the others are
// still created; for a unique index refused because rows share a value, the report lists the
// keys of those rows (the primary key, or in a table without one USU_COD), one group per shared
// value.
UpgradeReport AddMissingIndexes(db::Connection& connection);

// Runs `load` with the schema's non-unique indexes switched off, then builds them again, once
// each: for a load of many rows that is several times faster than keeping them up to date row by
// row. Unique indexes stay on, so that they keep refusing what they must.
void LoadWithIndexesOff(db::Connection& connection, const std::function<void()>& load);

}  // namespace data
