#pragma once

#include <QByteArray>
#include <QMetaType>

namespace db {

// A value exactly as the database delivered it: the type its statement described and its bytes
// (a text's bytes as stored, a fixed-width text with its padding; a number, date or time in the
// engine's own binary form, so a time keeps its ten-thousandths of a second and a NUMERIC(18,4)
// every digit). A record set keeps these beside what its fields make of the values, to find a row
// again, and write a value back, exactly as it was read. Bound as a parameter of the same type it
// is written as these bytes.
struct StoredValue {
  unsigned type = 0;  // the engine's SQL type, without the null flag
  int scale = 0;
  unsigned charset = 0;
  QByteArray bytes;
  bool operator==(const StoredValue&) const = default;
};

}  // namespace db

Q_DECLARE_METATYPE(db::StoredValue)
