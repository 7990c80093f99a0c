#pragma once

// The SQL texts of the standard registration form, built from its table and key column. Table and
// column names come from the window's own code; every value (a key) is a named parameter.

#include <QString>
#include <QStringList>

namespace padraosql {

// The record with the highest key (loaded when the window opens, after a save and a deletion).
QString HighestRecord(const QString& table, const QString& key);
// The record of one key, parameter :Chave.
QString RecordByKey(const QString& table, const QString& key);
// The first and the last key of the table, one row of two columns (nulls for an empty table).
QString FirstAndLastKey(const QString& table, const QString& key);
// The key after, or before, the one in parameter :ChaveAtual; null at the end.
QString NextKey(const QString& table, const QString& key);
QString PriorKey(const QString& table, const QString& key);
// A move in one statement: one row whose first three columns are the first and the last key of
// the table and the key moved to, and whose other columns are those of RecordByKey for the record
// of that key, all null when there is none (an empty table, or no key beyond :ChaveAtual). `tag`
// 0 first, 1 previous (the key before :ChaveAtual), 2 next (the key after it), 3 last.
QString MoveWithEnds(const QString& table, const QString& key, int tag);
// Columns that MoveWithEnds puts before the record's.
constexpr int kMoveKeyColumns = 3;
// The rows that already hold the key in parameter :Chave, two lines (the duplicate-key check).
QStringList RowsWithKey(const QString& table, const QString& key);

}  // namespace padraosql
