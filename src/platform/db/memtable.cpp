/*
 * Opens an in-memory table whose fields come from FieldDefs and whose records go through the usual
 * append-and-post cycle.
 */
#include "platform/db/memtable.h"

namespace db {

void MemTable::CreateDataSet() {
  Close();
  Open();
}

void MemTable::DoOpen(Fetched& fetched) { fetched.columns = FieldDefs; }

void MemTable::AppendRecord(const RowValues& values) {
  Append();
  for (int i = 0; i < FieldCount() && i < values.size(); ++i) Fields(i)->SetAsVariant(values[i]);
  Post();
}

}  // namespace db
