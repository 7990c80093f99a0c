#pragma once

// Turning a JSON reply into the fields and rows of a data set: one 255-character text field per
// member name, one row per object.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class DataSet;
}  // namespace db

namespace lookup {

// Size, in characters, of every text field made from a reply.
inline constexpr int kReplyFieldSize = 255;

// What a JSON text holds at its top level; Invalid for text that is not JSON.
enum class JsonKind { Invalid, Object, Array, String, Number, Boolean, Null };

// Columns and rows made from a reply, before they go into a data set.
struct ReplyTable {
  JsonKind kind = JsonKind::Invalid;
  QStringList columns;
  QList<QStringList> rows;  // each as long as columns
};

// How a member's value becomes the text of a cell.
enum class CellRule {
  Grid,  // a string's content (cut to kReplyFieldSize characters) or a number as the text wrote
         // it; objects, arrays, booleans and null give an empty text
  Text,  // as Grid, uncut, and true, false and null give their own words
};

// Reads UTF-8 JSON text (a byte-order mark is skipped). The objects are the value itself when it
// is an object, or the elements of an array that are objects. Columns: every distinct member name
// in the order of first appearance; a name given twice in one object keeps its last value. Absent
// members give empty cells. Text that is not JSON (an empty text included) gives kind Invalid and
// no columns. Time and memory grow in step with the text, and nesting depth costs no stack.
ReplyTable TableFromJson(const QByteArray& utf8, CellRule rule = CellRule::Grid);

// Closes the data set, replaces its fields by the columns (text fields of kReplyFieldSize), puts
// the rows in and leaves it on the first row. Without columns the data set is left closed and
// without fields. Works on any data set; a memory table also takes the columns as its field
// definitions.
void FillDataSet(db::DataSet& dataSet, const ReplyTable& data);

// Fills a data set (a memory table, a record set or any other) from the text of a JSON array. An
// empty text leaves it untouched. Text that is not JSON, or an array without objects, leaves it
// closed and without fields. Valid JSON that is not an array is refused with orvo::Error and the
// data set is left untouched.
void JsonToDataset(db::DataSet* aDataset, const QString& aJSON);

}  // namespace lookup
