#pragma once

#include "platform/db/dataset.h"

namespace db {

// A table held in memory only. Its field definitions are set before it is created; records are
// appended and edited like those of any data set.
class MemTable : public DataSet {
  Q_OBJECT
 public:
  explicit MemTable(QObject* parent = nullptr) : DataSet(parent) {}

  // Field definitions used by the next CreateDataSet (or Open).
  std::vector<ColumnDef> FieldDefs;

  // Opens the table empty, with one field per definition.
  void CreateDataSet();
  // Appends a record with these values (by field order) and posts it.
  void AppendRecord(const RowValues& values);

 protected:
  void DoOpen(Fetched& fetched) override;
};

}  // namespace db
