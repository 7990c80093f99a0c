#pragma once

// Turning a JSON reply into the fields and rows of a memory table: one 255-character text field
// per member name, one row per object.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace db {
class DataSet;
class MemTable;
}  // namespace db

namespace lookup {

using Json = nlohmann::ordered_json;  // keeps member order, which becomes column order

// Size, in characters, of every text field made from a reply.
inline constexpr int kReplyFieldSize = 255;

// Columns and rows made from a reply, before they go into a table.
struct ReplyTable {
  QStringList columns;
  QList<QStringList> rows;
};

// Parses UTF-8 text as JSON. Text that is not JSON (an empty text included) gives no value.
std::optional<Json> ParseJson(const QByteArray& utf8);

// The objects are the value itself when it is an object, or the elements of an array that are
// objects. Columns: every distinct member name in the order of first appearance. A cell holds a
// string's content (cut to kReplyFieldSize characters) or a number's text; objects, arrays,
// booleans, null and absent members give empty cells.
ReplyTable TableFromJson(const Json& value);

// Closes the table, replaces its field definitions by the columns (text fields of
// kReplyFieldSize), creates it, appends the rows and leaves it on the first row. Without columns
// the table is left closed and without fields.
void FillMemTable(db::MemTable& table, const ReplyTable& data);
// The same from a parsed reply; no value leaves the table closed and without fields.
void FillMemTable(db::MemTable& table, const std::optional<Json>& reply);

// Fills a data set from the text of a JSON array. An empty text leaves it untouched. Text that is
// not JSON, or an array without objects, leaves it closed and without fields. Valid JSON that is
// not an array is refused with orvo::Error and the data set is left untouched, and so is a data set
// that cannot take new field definitions (anything but a memory table).
void JsonToDataset(db::DataSet* aDataset, const QString& aJSON);

}  // namespace lookup
