#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "platform/db/sqlquery.h"

namespace db {
class Connection;
}  // namespace db

namespace data {

// What a registration window lets the operator search: its table, its integer key column, the
// caption column that orders the matches, and the searchable columns.
struct LocateTarget {
  QString table;
  QString key;
  QString caption;
  QStringList fields;
};

// Finds records by what the operator types. Digits alone match the key exactly; any text
// matches the beginning of the searchable text columns, without regard to letter case or accents,
// and is taken literally (quotes, % and _ included). The matches come ordered by the caption
// column, then by the key, at most kMaxRows of them.
//
// With the locate indexes of the schema, the caption column is read in index order, so a refresh
// costs a few index look-ups. For each other column a first look counts its matches up to a
// threshold: a column with few matches has them sorted; the columns with many are read together
// in caption order, filtered through their indexes, which walks the caption index up to the
// fiftieth such match (the one case whose cost grows with the table). Without those indexes the
// same statements work, only slower.
class Locator {
 public:
  static constexpr int kMaxRows = 50;
  // Longest text searched for; a longer text matches nothing.
  static constexpr int kMaxText = 200;

  Locator(db::Connection* connection, LocateTarget target);
  ~Locator();

  // Columns of the rows Find returns: the key, then the searchable columns other than the key,
  // in the order the target lists them.
  const QStringList& Columns() const { return columns_; }

  // The matching rows (values in the order of Columns()); none for an empty text.
  std::vector<QVariantList> Find(const QString& text);

  // Above this many matches a column counts as common and is read in caption order.
  void SetDenseThreshold(int count) { denseThreshold_ = count; }

  // The statements, for checking their plans: the count of matches per column (empty when only
  // the key and the caption column are searched), and the search itself with the columns that
  // `dense` marks (one flag per OtherFields() entry) read in caption order.
  QString ProbeSql() const;
  QString SearchSql(const std::vector<bool>& dense, bool withKey) const;
  // The searchable text columns other than the caption column.
  const QStringList& OtherFields() const { return others_; }

 private:
  QString SortKey(bool indexed) const;
  QString Part(const QString& where, const QString& order) const;
  // The query, closed and holding `sql` (the connection keeps each text's statement prepared).
  db::SqlQuery* Query(const QString& sql);

  LocateTarget target_;
  QStringList columns_;
  QStringList others_;
  bool byCaption_ = false;
  bool byKey_ = false;
  int denseThreshold_ = 200;
  db::SqlQuery query_;
};

}  // namespace data
