/*
 * Tests the conversion of a JSON reply into a table. TableFromJson gives a ReplyTable with the
 * kind of the top-level value, the column names and string rows. Columns are the member names of
 * the top object, or of the objects inside a top-level array, in first-seen order. A member
 * missing from a row gives "". Under the default rule, nested values, booleans and null give empty
 * cells, numbers keep their written digits, and strings are cut to 255 characters. FillDataSet
 * replaces a data set's fields and rows with such a table, and JsonToDataset does both on any
 * db::DataSet, refusing valid JSON that is not an array.
 */
#include "lookup/jsontable.h"

#include <gtest/gtest.h>

#include "platform/db/field.h"
#include "platform/db/memtable.h"
#include "platform/db/recordset.h"
#include "platform/error.h"

namespace {

using lookup::JsonKind;
using lookup::ReplyTable;

// Columns, then the rows, of an open data set; {} when it is closed.
std::vector<QStringList> Contents(db::DataSet& t) {
  // Closed gives {}, while open gives at least the row of names, so an open set with no rows can
  // be told apart.
  if (!t.Active()) return {};
  std::vector<QStringList> out(1);
  for (int i = 0; i < t.FieldCount(); ++i) out[0] << t.Fields(i)->FieldName();
  // Records are counted from 1: stepping current-1 times from First below returns to the record
  // that was current. Checks of RecNo() after Contents therefore still see where the set was.
  const int current = t.RecNo();
  t.First();
  for (int r = 0; r < t.RecordCount(); ++r, t.Next()) {
    QStringList row;
    for (int i = 0; i < t.FieldCount(); ++i) row << t.Fields(i)->AsString();
    out.push_back(row);
  }
  t.First();
  for (int r = 1; r < current; ++r) t.Next();
  return out;
}

// A ten-character field and two rows, so a fill must remove both the old field and the old rows.
void FillWithEarlierReply(db::MemTable& t) {
  t.FieldDefs = {{"antigo", db::FieldType::String, 10}};
  t.CreateDataSet();
  t.AppendRecord({QStringLiteral("a")});
  t.AppendRecord({QStringLiteral("b")});
}

// In the array case, b and a come from the first object and c is added from the last. The elements
// 5, "x", null and the nested array are skipped, and the missing members give "".
TEST(ReplyToTable, ShapesOfReplies) {
  struct Case {
    const char* name;
    const char* json;
    JsonKind kind;
    QStringList columns;
    QList<QStringList> rows;
  };
  // A repeated name keeps the column where it first appeared and the value written last: "a" stays
  // first with "3". An empty object is still a row, and lone scalars report their kind with no
  // columns.
  const Case cases[] = {
      {"one object keeps member order",
       R"({"z": "1", "a": "2", "m": "3"})",
       JsonKind::Object,
       {"z", "a", "m"},
       {{"1", "2", "3"}}},
      {"array of objects with different members, other elements skipped",
       R"([{"b": "1", "a": "2"}, 5, "x", null, [{"d": "9"}], {"c": "3", "a": "4"}])",
       JsonKind::Array,
       {"b", "a", "c"},
       {{"1", "2", ""}, {"", "4", "3"}}},
      {"objects, arrays, booleans and null give empty cells",
       R"({"o": {"x": "1"}, "l": ["1"], "t": true, "f": false, "n": null, "s": "v"})",
       JsonKind::Object,
       {"o", "l", "t", "f", "n", "s"},
       {{"", "", "", "", "", "v"}}},
      {"numbers keep the reply's digits",
       R"({"i": 42, "neg": -7, "f": 1.50, "big": 12345678901234567890, "bigger": 123456789012345678901234567890,
           "e": 2.5e-7, "E": 1E+2, "z": 0.000})",
       JsonKind::Object,
       {"i", "neg", "f", "big", "bigger", "e", "E", "z"},
       {{"42", "-7", "1.50", "12345678901234567890", "123456789012345678901234567890", "2.5e-7", "1E+2",
         "0.000"}}},
      {"strings keep their content",
       R"({"s": "a \"b\" \u00e7 \n"})",
       JsonKind::Object,
       {"s"},
       {{"a \"b\" ç \n"}}},
      {"a name given twice keeps its first place and its last value",
       R"({"a": "1", "b": "2", "a": "3"})",
       JsonKind::Object,
       {"a", "b"},
       {{"3", "2"}}},
      {"nested objects and arrays are skipped whole",
       R"([{"a": {"a": {"b": "x"}, "c": [{"d": "y"}]}, "e": "1"}, {"b": [[{}]]}])",
       JsonKind::Array,
       {"a", "e", "b"},
       {{"", "1", ""}, {"", "", ""}}},
      {"an empty object is a row without columns",
       R"([{}, {"a": "1"}])",
       JsonKind::Array,
       {"a"},
       {{""}, {"1"}}},
      {"array without objects", R"([1, "a", null, [], true])", JsonKind::Array, {}, {}},
      {"empty array", "[]", JsonKind::Array, {}, {}},
      {"a lone number", "42", JsonKind::Number, {}, {}},
      {"a lone string", R"("texto")", JsonKind::String, {}, {}},
      {"a lone null", "null", JsonKind::Null, {}, {}},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\": \"1\"}", JsonKind::Object, {"a"}, {{"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called without a rule, so the default cell rule applies.
    const ReplyTable t = lookup::TableFromJson(c.json);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_EQ(t.rows, c.rows);
  }
}

// With CellRule::Text, true, false and null become their words and a 300-character string is kept
// whole; objects and arrays stay empty.
TEST(ReplyToTable, TheTextRuleGivesEveryScalarItsWordsAndCutsNothing) {
  const QString long300(300, u'x');
  const ReplyTable t = lookup::TableFromJson(
      R"({"t": true, "f": false, "n": null, "o": {"a": 1}, "l": [1], "x": 1.50, "s": ")" + long300.toUtf8() +
          "\"}",
      lookup::CellRule::Text);
  EXPECT_EQ(t.rows, (QList<QStringList>{{"true", "false", "null", "", "", "1.50", long300}}));
}

// The cut counts characters, not UTF-8 bytes. For example, 254 "a" followed by three "€" (three
// bytes each) keeps one "€", which makes 255 characters. An emoji counts as one character although
// QString holds it as two units.
TEST(ReplyToTable, LongTextsAreCutTo255CharactersWithoutSplittingOne) {
  struct Case {
    QString text;
    QString expected;
  };
  const QString a254(254, u'a');
  const Case cases[] = {
      {QString(300, u'x'), QString(255, u'x')},
      {QString(255, u'x'), QString(255, u'x')},
      {QString(300, u'é'), QString(255, u'é')},  // two bytes each
      {a254 + "€€€", a254 + "€"},                // three bytes each
      {a254 + "😀😀", a254 + "😀"},                 // four bytes each
  };
  for (const Case& c : cases) {
    const ReplyTable t = lookup::TableFromJson("{\"t\": \"" + c.text.toUtf8() + "\"}");
    EXPECT_EQ(t.rows.at(0).at(0), c.expected);
  }
}

// Each text, from empty or blanks to cut arrays and a number too large for a double, gives kind
// Invalid with no columns or rows.
TEST(ReplyToTable, TextThatIsNotJsonGivesNothing) {
  for (const char* text : {"", "   ", "<html>erro</html>", "{\"a\": 1", "[1,]", "{} extra", "\xFF\xFE",
                           "{\"a\": \"\xC3\"}", "[{\"a\": \"1\"}, {\"b\": ", "{\"a\": 1e999}"}) {
    SCOPED_TRACE(text);
    const ReplyTable t = lookup::TableFromJson(text);
    EXPECT_EQ(t.kind, JsonKind::Invalid);
    EXPECT_TRUE(t.columns.isEmpty());
    EXPECT_TRUE(t.rows.isEmpty());
  }
}

// Nesting far deeper than any stack would take, inside a row and around the rows.
TEST(ReplyToTable, DeepNestingIsReadWithoutRecursion) {
  const int depth = 100000;
  // An empty array 100000 levels deep as the value of "fundo": its cell is empty and "b" after it
  // is still read.
  const QByteArray inRow =
      "{\"fundo\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + ", \"b\": \"1\"}";
  EXPECT_EQ(lookup::TableFromJson(inRow).rows, (QList<QStringList>{{"", "1"}}));
  // Each "[" becomes {"x":[ and each "]" becomes ]}, so "a" holds depth/2 levels of objects inside
  // arrays. Only "a" becomes a column; the inner "x" members never do.
  const QByteArray objects = "[" + QByteArray(depth, '[') + QByteArray(depth, ']') +
                             ", {\"a\": " + QByteArray(depth / 2, '[').replace("[", "{\"x\":[") + "1" +
                             QByteArray(depth / 2, ']').replace("]", "]}") + "}]";
  const ReplyTable t = lookup::TableFromJson(objects);
  EXPECT_EQ(t.kind, JsonKind::Array);
  EXPECT_EQ(t.columns, QStringList{"a"});
  EXPECT_EQ(t.rows, QList<QStringList>{{""}});
  // Unclosed: not JSON.
  EXPECT_EQ(lookup::TableFromJson(QByteArray(depth, '[')).kind, JsonKind::Invalid);
}

// FillDataSet takes the reply at once. It replaces fields, field definitions and rows, and it ends
// on record 1 wherever the cursor was.
TEST(ReplyToTable, FillingReplacesFieldsAndRowsAndEndsOnTheFirstRow) {
  db::MemTable t;
  FillWithEarlierReply(t);
  // On the last record, so ending on record 1 shows that the fill moved the cursor.
  t.Last();
  int structureChanges = 0, recordChanges = 0;
  QObject::connect(&t, &db::DataSet::structureChanged, [&] { ++structureChanges; });
  QObject::connect(&t, &db::DataSet::recordChanged, [&] { ++recordChanges; });

  lookup::FillDataSet(t,
                      lookup::TableFromJson(R"([{"nome": "A", "uf": "SP"}, {"nome": "B"}, {"uf": "RJ"}])"));
  // Filled at once: listeners (the grid) hear of it a fixed number of times, not once per row.
  EXPECT_LE(structureChanges, 2);
  EXPECT_LE(recordChanges, 2);
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(t.RecNo(), 1);
  ASSERT_EQ(t.FieldCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(t.Fields(i)->DataType(), db::FieldType::String);
    // Every reply column is a string field of size 255, whatever the JSON value was.
    EXPECT_EQ(t.Fields(i)->Size(), 255);
  }
  EXPECT_EQ(t.FieldDefs.size(), 2u);
  EXPECT_EQ(Contents(t), (std::vector<QStringList>{{"nome", "uf"}, {"A", "SP"}, {"B", ""}, {"", "RJ"}}));

  // An empty ReplyTable closes the set and clears its fields and its field definitions.
  lookup::FillDataSet(t, ReplyTable{});
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_TRUE(t.FieldDefs.empty());
}

// JsonToDataset takes any data set: a memory table, and a record set whose persistent fields
// give way to the reply's.
std::unique_ptr<db::DataSet> MakeDataSet(bool recordSet) {
  // The record set gets a persistent Integer field, so the cases show it replaced by the reply's
  // fields or, for empty text on a closed set, kept.
  if (!recordSet) return std::make_unique<db::MemTable>();
  auto set = std::make_unique<db::RecordSet>();
  set->AddField(QStringLiteral("USU_COD"), db::FieldType::Integer);
  return set;
}

// Empty text changes nothing, not even the current record. Blanks, non-JSON text and arrays
// without objects close the set and remove every field. Objects with different members share their
// columns, and a new reply replaces the earlier one.
TEST(JsonToDataset, EdgeCasesOnEveryKindOfDataSet) {
  struct Case {
    const char* name;
    QString json;
    bool startOpen;
    std::vector<QStringList> expected;  // {} for closed and without fields
  };
  const std::vector<QStringList> earlier = {{"antigo"}, {"a"}, {"b"}};
  const Case cases[] = {
      {"empty text leaves an open data set as it was", "", true, earlier},
      {"blanks only: no value", "   ", true, {}},
      {"not JSON: no value", "<html>", true, {}},
      {"empty array", "[]", true, {}},
      {"array without objects", "[1, \"a\", null]", true, {}},
      {"two objects with different members",
       R"([{"a": "1", "b": "2"}, {"c": 3.10}])",
       false,
       {{"a", "b", "c"}, {"1", "2", ""}, {"", "", "3.10"}}},
      {"over an earlier reply", R"([{"x": "novo"}])", true, {{"x"}, {"novo"}}},
  };
  for (const bool recordSet : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (recordSet ? "record set: " : "memory table: ") << c.name);
      const std::unique_ptr<db::DataSet> t = MakeDataSet(recordSet);
      if (c.startOpen) {
        // The earlier reply is loaded through JsonToDataset itself, then the cursor goes to record
        // 2 so that the empty case can show it did not move.
        lookup::JsonToDataset(t.get(), R"([{"antigo": "a"}, {"antigo": "b"}])");
        t->Last();
      }
      lookup::JsonToDataset(t.get(), c.json);
      EXPECT_EQ(Contents(*t), c.expected);
      if (c.expected.empty()) {
        EXPECT_EQ(t->FieldCount(), 0);
      } else {
        for (int i = 0; i < t->FieldCount(); ++i) EXPECT_EQ(t->Fields(i)->Size(), 255);
      }
      if (c.json.isEmpty()) {
        EXPECT_EQ(t->RecNo(), 2);  // not even moved
      }
    }
    // Empty text leaves a closed data set as it was, its fields too.
    const std::unique_ptr<db::DataSet> closed = MakeDataSet(recordSet);
    lookup::JsonToDataset(closed.get(), QString());
    EXPECT_FALSE(closed->Active());
    // A closed record set keeps its persistent field; the memory table never had one.
    EXPECT_EQ(closed->FieldCount(), recordSet ? 1 : 0);
  }
  // Defined but never created: empty text leaves its field definitions too.
  db::MemTable closed;
  closed.FieldDefs = {{"mantido", db::FieldType::String, 5}};
  lookup::JsonToDataset(&closed, QString());
  EXPECT_EQ(closed.FieldDefs.size(), 1u);
}

// An object or a scalar throws orvo::Error starting "Tipo inválido" before any change, so the two
// earlier rows and record 2 remain. A null data set throws as well.
TEST(JsonToDataset, ValidJsonThatIsNotAnArrayIsRefusedAndLeavesTheDataSetUntouched) {
  for (const bool recordSet : {false, true}) {
    for (const char* json : {R"({"a": "1"})", "42", "\"texto\"", "null", "true"}) {
      SCOPED_TRACE(testing::Message() << recordSet << json);
      const std::unique_ptr<db::DataSet> t = MakeDataSet(recordSet);
      lookup::JsonToDataset(t.get(), R"([{"antigo": "a"}, {"antigo": "b"}])");
      t->Last();
      try {
        lookup::JsonToDataset(t.get(), QString::fromUtf8(json));
        ADD_FAILURE() << "accepted";
      } catch (const orvo::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Tipo inválido"))) << e.message().toStdString();
      }
      EXPECT_EQ(Contents(*t), (std::vector<QStringList>{{"antigo"}, {"a"}, {"b"}}));
      EXPECT_EQ(t->RecNo(), 2);
    }
  }
  EXPECT_THROW(lookup::JsonToDataset(nullptr, "[]"), orvo::Error);
}

}  // namespace
