#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace data {

// What the schema declares, one object per CREATE statement.
enum class SchemaKind { Table, Sequence, Procedure, Trigger, Index };

struct SchemaObject {
  SchemaKind kind = SchemaKind::Table;
  QString name;
  QString table;  // an index's or a trigger's table; a table's own name
  bool unique = false;
  QString key;  // an index's key: a column list, or the expression of a computed index
  QString statement;
};

// The objects the schema declares, in schema order.
QList<SchemaObject> SchemaObjects();
// Only its indexes.
QList<SchemaObject> SchemaIndexes();

// One change an upgrade made.
struct SchemaChange {
  SchemaKind kind = SchemaKind::Index;
  QString name;
  bool rebuilt = false;  // an index made again because the schema defines it otherwise now
};

// The kind of an object as the upgrade names it ("Tabela"), and what it says of a change
// ("Tabela criada: USUARIO_PALAVRA", "Índice refeito: IDX_USUARIO_EMAIL_LOC").
QString KindName(SchemaKind kind);
QString ChangeText(const SchemaChange& change);

// What an upgrade did.
struct UpgradeReport {
  QList<SchemaChange> changes;  // in the order they were made
  QStringList present;          // the schema's objects the database had already
  QStringList problems;         // one text per object that could not be made, saying why
};

// Told while an upgrade runs, so that a long one shows where it is.
struct UpgradeProgress {
  std::function<void(const SchemaChange&)> changed;
  // A table being filled from the rows that exist: `done` of `total` rows read so far.
  std::function<void(const QString& table, qint64 done, qint64 total)> filling;
};

// Brings the database up to the schema without touching the data it holds: creates the tables,
// procedures, triggers and indexes that it lacks (by name), each in a transaction of its own,
// fills the tables it created from the rows that exist, and makes again an index whose
// definition the schema has changed. Sequences are never made: a new one would start below the
// codes already stored. An object that cannot be made is reported and the others are still
// made; for a unique index refused because rows share a value, the report lists the keys of
// those rows (the primary key, or in a table without one USU_COD), one group per shared value.
UpgradeReport UpgradeSchema(db::Connection& connection, const UpgradeProgress& progress = {});

// Runs `load` with the schema's non-unique indexes switched off, then builds them again, once
// each: for a load of many rows that is several times faster than keeping them up to date row by
// row. Unique indexes stay on, so that they keep refusing what they must.
void LoadWithIndexesOff(db::Connection& connection, const std::function<void()>& load);

}  // namespace data
