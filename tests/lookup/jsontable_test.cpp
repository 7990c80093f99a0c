#include "lookup/jsontable.h"

#include <gtest/gtest.h>

#include "platform/db/field.h"
#include "platform/db/memtable.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"

namespace {

using lookup::ReplyTable;

// Columns, then the rows, of an open table; {} when it is closed.
std::vector<QStringList> Contents(db::MemTable& t) {
  if (!t.Active()) return {};
  std::vector<QStringList> out(1);
  for (int i = 0; i < t.FieldCount(); ++i) out[0] << t.Fields(i)->FieldName();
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

void FillWithEarlierReply(db::MemTable& t) {
  t.FieldDefs = {{"antigo", db::FieldType::String, 10}};
  t.CreateDataSet();
  t.AppendRecord({QStringLiteral("a")});
  t.AppendRecord({QStringLiteral("b")});
}

TEST(ReplyToTable, ShapesOfReplies) {
  struct Case {
    const char* name;
    const char* json;
    QStringList columns;
    QList<QStringList> rows;
  };
  const Case cases[] = {
      {"one object keeps member order",
       R"({"z": "1", "a": "2", "m": "3"})",
       {"z", "a", "m"},
       {{"1", "2", "3"}}},
      {"array of objects with different members, other elements skipped",
       R"([{"b": "1", "a": "2"}, 5, "x", null, [{"d": "9"}], {"c": "3", "a": "4"}])",
       {"b", "a", "c"},
       {{"1", "2", ""}, {"", "4", "3"}}},
      {"objects, arrays, booleans and null give empty cells",
       R"({"o": {"x": "1"}, "l": ["1"], "t": true, "f": false, "n": null, "s": "v"})",
       {"o", "l", "t", "f", "n", "s"},
       {{"", "", "", "", "", "v"}}},
      {"numbers give their text",
       R"({"i": 42, "neg": -7, "f": 1.5, "big": 12345678901234567890, "e": 2.5e-7})",
       {"i", "neg", "f", "big", "e"},
       {{"42", "-7", "1.5", "12345678901234567890", "2.5e-07"}}},
      {"strings keep their content", R"({"s": "a \"b\" \u00e7 \n"})", {"s"}, {{"a \"b\" ç \n"}}},
      {"an empty object is a row without columns", R"([{}, {"a": "1"}])", {"a"}, {{""}, {"1"}}},
      {"array without objects", R"([1, "a", null, [], true])", {}, {}},
      {"empty array", "[]", {}, {}},
      {"a lone number", "42", {}, {}},
      {"a lone string", R"("texto")", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = lookup::ParseJson(c.json);
    ASSERT_TRUE(value);
    const ReplyTable t = lookup::TableFromJson(*value);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_EQ(t.rows, c.rows);
  }
}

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
    const lookup::Json reply = {{"t", c.text.toStdString()}};
    EXPECT_EQ(lookup::TableFromJson(reply).rows.at(0).at(0), c.expected);
  }
}

TEST(ReplyToTable, TextThatIsNotJsonGivesNoValue) {
  for (const char* text : {"", "   ", "<html>erro</html>", "{\"a\": 1", "[1,]", "{} extra", "\xFF\xFE"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(lookup::ParseJson(text));
  }
  EXPECT_TRUE(lookup::ParseJson("\xEF\xBB\xBF{\"a\": \"1\"}"));  // byte-order mark
}

TEST(ReplyToTable, FillingReplacesFieldsAndRowsAndEndsOnTheFirstRow) {
  db::MemTable t;
  FillWithEarlierReply(t);
  t.Last();

  lookup::FillMemTable(t, lookup::ParseJson(R"([{"nome": "A", "uf": "SP"}, {"nome": "B"}])"));
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(t.RecNo(), 1);
  ASSERT_EQ(t.FieldCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(t.Fields(i)->DataType(), db::FieldType::String);
    EXPECT_EQ(t.Fields(i)->Size(), 255);
  }
  EXPECT_EQ(Contents(t), (std::vector<QStringList>{{"nome", "uf"}, {"A", "SP"}, {"B", ""}}));

  lookup::FillMemTable(t, std::nullopt);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_TRUE(t.FieldDefs.empty());
}

TEST(JsonToDataset, EdgeCases) {
  struct Case {
    const char* name;
    QString json;
    bool startOpen;
    std::vector<QStringList> expected;  // {} for closed and without fields
  };
  const std::vector<QStringList> earlier = {{"antigo"}, {"a"}, {"b"}};
  const Case cases[] = {
      {"empty text leaves an open table as it was", "", true, earlier},
      {"blanks only: no value", "   ", true, {}},
      {"not JSON: no value", "<html>", true, {}},
      {"empty array", "[]", true, {}},
      {"array without objects", "[1, \"a\", null]", true, {}},
      {"two objects with different members",
       R"([{"a": "1", "b": "2"}, {"c": "3"}])",
       false,
       {{"a", "b", "c"}, {"1", "2", ""}, {"", "", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::MemTable t;
    if (c.startOpen) {
      FillWithEarlierReply(t);
      t.Last();
    }
    lookup::JsonToDataset(&t, c.json);
    EXPECT_EQ(Contents(t), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(t.FieldCount(), 0);
    }
    if (c.json.isEmpty()) {
      EXPECT_EQ(t.RecNo(), 2);  // not even moved
    }
  }

  db::MemTable closed;
  closed.FieldDefs = {{"mantido", db::FieldType::String, 5}};
  lookup::JsonToDataset(&closed, QString());
  EXPECT_FALSE(closed.Active());
  EXPECT_EQ(closed.FieldDefs.size(), 1u);
}

TEST(JsonToDataset, ValidJsonThatIsNotAnArrayIsRefusedAndLeavesTheDataSetUntouched) {
  for (const char* json : {R"({"a": "1"})", "42", "\"texto\"", "null", "true"}) {
    SCOPED_TRACE(json);
    db::MemTable t;
    FillWithEarlierReply(t);
    t.Last();
    try {
      lookup::JsonToDataset(&t, QString::fromUtf8(json));
      ADD_FAILURE() << "accepted";
    } catch (const orvo::Error& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("Tipo inválido"))) << e.message().toStdString();
    }
    EXPECT_EQ(Contents(t), (std::vector<QStringList>{{"antigo"}, {"a"}, {"b"}}));
    EXPECT_EQ(t.RecNo(), 2);
  }
}

TEST(JsonToDataset, ADataSetThatCannotTakeNewFieldsIsRefused) {
  db::SqlQuery query;
  EXPECT_THROW(lookup::JsonToDataset(&query, R"([{"a": "1"}])"), orvo::Error);
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(lookup::JsonToDataset(nullptr, "[]"), orvo::Error);
}

}  // namespace
