// The SQL the data layer writes itself: the statements that write a record set's changes back,
// and named parameters turned into positional markers.

#include <gtest/gtest.h>

#include "platform/db/sqlquery.h"
#include "platform/db/storedvalue.h"
#include "platform/db/updatesql.h"

namespace {

using db::ChangeColumn;
using Kind = db::ChangeStatement::Kind;

// Wraps bytes as a value in the form a record keeps for a column as read. The update and delete
// tests expect these very values among their match parameters.
QVariant Stored(const char* bytes) {
  return QVariant::fromValue(db::StoredValue{448 /* VARYING */, 0, 0, QByteArray(bytes)});
}

// A column as read (old), as it is now (now), and whether it is part of the match.
ChangeColumn Col(const char* name, QVariant old, QVariant now, bool changed = false, bool blob = false) {
  ChangeColumn c;
  c.name = QString::fromUtf8(name);
  c.oldValue = std::move(old);
  c.newValue = std::move(now);
  c.changed = changed;
  // A blob column is neither compared in the match nor named in RETURNING; every other column is
  // both.
  c.matched = c.returned = !blob;
  return c;
}

TEST(ChangeStatements, AreBuiltFromTheColumnsAsTheDatabaseSpellsThem) {
  // USU_COD is unchanged, Nome changed from empty, USU_LOGIN is null before and after, and FOTO is
  // a changed blob.
  const QVector<ChangeColumn> user = {Col("USU_COD", Stored("7"), 7), Col("Nome", Stored(""), "ANA", true),
                                      Col("USU_LOGIN", QVariant(), QVariant()),
                                      Col("FOTO", QVariant(), QByteArray("png"), true, true)};
  struct Case {
    const char* name;
    Kind kind;
    QString table;
    QVector<ChangeColumn> columns;
    QString sql;
    QVariantList params;
  };
  // Insert lists only the columns with a non-null new value, so USU_LOGIN takes its default.
  // Update sets only the changed columns and matches the old values, with a null matched by IS
  // NULL. Both leave the blob out of RETURNING.
  const Case cases[] = {
      {"an insert names the columns with a value; the others take the table's defaults",
       Kind::Insert,
       "USUARIO",
       user,
       R"(INSERT INTO "USUARIO" ("USU_COD", "Nome", "FOTO") VALUES (?, ?, ?))"
       R"( RETURNING "USU_COD", "Nome", "USU_LOGIN")",
       {7, "ANA", QByteArray("png")}},
      {"an insert of nothing but defaults",
       Kind::Insert,
       "T",
       {Col("A", QVariant(), QVariant())},
       R"(INSERT INTO "T" DEFAULT VALUES RETURNING "A")",
       {}},
      {"an update sets what changed and finds the row by every matched value as read, null by IS NULL",
       Kind::Update,
       "Usuário \"Antigo\"",
       user,
       R"(UPDATE "Usuário ""Antigo""" SET "Nome" = ?, "FOTO" = ?)"
       R"( WHERE "USU_COD" = ? AND "Nome" = ? AND "USU_LOGIN" IS NULL)"
       R"( RETURNING 1, "USU_COD", "Nome", "USU_LOGIN")",
       {"ANA", QByteArray("png"), Stored("7"), Stored("")}},
      {"an update with nothing changed still confirms the row",
       Kind::Update,
       "T",
       {Col("A", Stored("x"), "x")},
       R"(UPDATE "T" SET "A" = "A" WHERE "A" = ? RETURNING 1, "A")",
       {Stored("x")}},
      {"a delete finds its row the same way and returns only the marker",
       Kind::Delete,
       "USUARIO",
       user,
       R"(DELETE FROM "USUARIO" WHERE "USU_COD" = ? AND "Nome" = ? AND "USU_LOGIN" IS NULL RETURNING 1)",
       {Stored("7"), Stored("")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const db::ChangeStatement st = k.kind == Kind::Insert   ? db::BuildInsert(k.table, k.columns)
                                   : k.kind == Kind::Update ? db::BuildUpdate(k.table, k.columns)
                                                            : db::BuildDelete(k.table, k.columns);
    EXPECT_EQ(st.kind, k.kind);
    EXPECT_EQ(st.sql.toStdString(), k.sql.toStdString());
    EXPECT_EQ(st.params, k.params);
    // Update and delete return the constant 1, which tells whether a row was found; an insert has
    // no such marker.
    EXPECT_EQ(st.marker, k.kind != Kind::Insert);
  }
}

TEST(NamedParams, BecomePositionalMarkersOutsideQuotesAndComments) {
  struct Case {
    QString text;
    QString sql;
    QStringList names;
  };
  // A name starts with a letter or _ and may go on with letters, digits, _ or $. A colon inside
  // quotes, quoted names, comments, unclosed strings or comments, or right after a name is left as
  // it is. A repeated name is listed once for each marker.
  const Case cases[] = {
      {"select * from T where A = :A and B = :b_2", "select * from T where A = ? and B = ?", {"A", "b_2"}},
      {":Inicio", "?", {"Inicio"}},
      {"where A = :A or B = :A", "where A = ? or B = ?", {"A", "A"}},
      {"where A = :$x", "where A = :$x", {}},  // a name starts with a letter or _
      {"where A = :_x$1", "where A = ?", {"_x$1"}},
      {"where A = :1", "where A = :1", {}},
      {"where A = 'x:Y' and B = :B", "where A = 'x:Y' and B = ?", {"B"}},
      {"where A = 'it''s :Y' and B = :B", "where A = 'it''s :Y' and B = ?", {"B"}},
      {R"(where "A:B" = :B and "q""x:C" = 1)", R"(where "A:B" = ? and "q""x:C" = 1)", {"B"}},
      {"where A = 1 -- :X\nand B = :B", "where A = 1 -- :X\nand B = ?", {"B"}},
      {"where /* :X */ B = :B", "where /* :X */ B = ?", {"B"}},
      {"where A = T.B:C", "where A = T.B:C", {}},  // right after a name: not a marker
      {"execute block as declare I int; begin I = :I; end",
       "execute block as declare I int; begin I = ?; end",
       {"I"}},
      {"where A = 'not closed :X", "where A = 'not closed :X", {}},
      {"where A = 1 /* not closed :X", "where A = 1 /* not closed :X", {}},
      {"select ':', :Fim", "select ':', ?", {"Fim"}},
      {"", "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    const db::ParsedSql parsed = db::ParseNamedParams(k.text);
    EXPECT_EQ(parsed.sql.toStdString(), k.sql.toStdString());
    EXPECT_EQ(parsed.paramNames, k.names);
  }
}

}  // namespace
