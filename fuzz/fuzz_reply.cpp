// A web service's reply of any content, through the reply-to-table adapter and JsonToDataset.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lookup/jsontable.h"
#include "platform/db/memtable.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
  db::MemTable table;
  const lookup::ReplyTable parsed = lookup::TableFromJson(reply);
  // Every row has a cell per column, and there are no more rows than the reply has objects (at
  // most one per "{").
  for (const QStringList& row : parsed.rows)
    if (row.size() != parsed.columns.size()) std::abort();
  if (parsed.rows.size() > reply.count('{')) std::abort();
  lookup::FillDataSet(table, parsed);
  if (table.Active() && table.RecordCount() != parsed.rows.size()) std::abort();

  db::MemTable target;
  try {
    lookup::JsonToDataset(&target, QString::fromUtf8(reply));
  } catch (const orvo::Error&) {
    // Valid JSON that is not an array is refused: that is the rule.
  }
  return 0;
}
