#include "forms/standard/padraosql.h"

namespace padraosql {

QString HighestRecord(const QString& table, const QString& key) {
  return QStringLiteral("select * from %1 where %2 = ( select max(%2) from %1)").arg(table, key);
}

QString RecordByKey(const QString& table, const QString& key) {
  return QStringLiteral("select * from %1 where %2 = :Chave").arg(table, key);
}

QString FirstAndLastKey(const QString& table, const QString& key) {
  // Two scalar sub-selects: each end is read from its own index. A single "select min(k), max(k)"
  // makes Firebird read the whole table.
  return QStringLiteral("select (select min(%2) from %1), (select max(%2) from %1) from RDB$DATABASE")
      .arg(table, key);
}

QString NextKey(const QString& table, const QString& key) {
  return QStringLiteral("select min(%2) from %1 where %2 > :ChaveAtual").arg(table, key);
}

QString PriorKey(const QString& table, const QString& key) {
  return QStringLiteral("select max(%2) from %1 where %2 < :ChaveAtual").arg(table, key);
}

QString MoveWithEnds(const QString& table, const QString& key, int tag) {
  static const char* const kTarget[] = {"select min(%2) from %1", "select max(%2) from %1 where %2 < :ChaveAtual",
                                        "select min(%2) from %1 where %2 > :ChaveAtual",
                                        "select max(%2) from %1"};
  // RDB$DATABASE gives the one row; the record joins it through the key's index.
  return QStringLiteral(
             "select (select min(%2) from %1), (select max(%2) from %1), (%3), R.* from RDB$DATABASE "
             "left join %1 R on R.%2 = (%3)")
      .arg(table, key, QString::fromLatin1(kTarget[tag]).arg(table, key));
}

QStringList RowsWithKey(const QString& table, const QString& key) {
  return {QStringLiteral("Select * from ") + table,
          QStringLiteral("Where ") + key + QStringLiteral(" = :Chave")};
}

}  // namespace padraosql
