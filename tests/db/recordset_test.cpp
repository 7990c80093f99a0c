/*
 * Tests the data module's user record set against a temporary database: opening it from its
 * command text, keeping inserts, edits and deletes in memory until ApplyUpdates writes them,
 * dropping them with Cancel and CancelUpdates, and writing inside the caller's transaction or in
 * one of its own. It also covers refusing a write whose row changed elsewhere or would hit several
 * rows, values that must come back unchanged, and attaching again after a lost attachment. The
 * fixture supplies DM and db_. db_ sets up rows and reads the table directly, so each check sees
 * what was really stored, not what the record set holds.
 */
#include "platform/db/recordset.h"

#include <gtest/gtest.h>

#include <QDate>

#include "data/UDM.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "support/tempdb.h"

using testsupport::DataModuleTest;

namespace {

class RecordSetTest : public DataModuleTest {
 protected:
  db::RecordSet* cds() { return DM->cdsUsuario; }
  // Reopens the record set on the one row whose USU_COD is key. A key with no row, such as -1 or
  // 99, gives an active but empty set, which the tests use as a blank start before Insert.
  void OpenKey(int key) {
    cds()->Close();
    cds()->CommandText = QStringLiteral("select * from USUARIO where USU_COD = :COD");
    cds()->ParamByName(QStringLiteral("COD")).SetAsInteger(key);
    cds()->Open();
  }
  // Reads the column from the table itself, not from the record set. The column name is spliced
  // into the text and the key is bound. A missing row gives an invalid QVariant, which the delete
  // checks rely on.
  QVariant Stored(const char* column, int key) {
    return db_.Scalar(QStringLiteral("select %1 from USUARIO where USU_COD = ?").arg(column), {key});
  }
  int Count() { return db_.Scalar("select count(*) from USUARIO").toInt(); }
};

TEST_F(RecordSetTest, OpensExactlyTheRowsOfItsCommandTextWithThePersistentFields) {
  db_.InsertUser(1, "ANA", "ana@xx.com");
  db_.InsertUser(2, "BIA", "bia@xx.com");
  OpenKey(2);
  EXPECT_EQ(cds()->RecordCount(), 1);
  EXPECT_EQ(cds()->state(), db::DataSet::State::Browse);
  // The field list is the data module's own persistent fields, so it stays at 9 however many
  // columns the select returns.
  ASSERT_EQ(cds()->FieldCount(), 9);
  EXPECT_EQ(cds()->Fields(0)->FieldName(), "USU_COD");
  EXPECT_EQ(cds()->FieldByName("USU_NOME")->AsString(), "BIA");
  EXPECT_EQ(cds()->FieldByName("USU_NOME")->DisplayLabel(), "Nome");
  EXPECT_EQ(cds()->FieldByName("USU_NOME")->Size(), 150);
  EXPECT_TRUE(cds()->FieldByName("USU_EMAIL")->Required());
  EXPECT_FALSE(cds()->FieldByName("USU_USUARIO")->Required());
  // A null reads as the empty text and stays null as a variant.
  EXPECT_EQ(cds()->FieldByName("USU_USUARIO")->AsString(), "");
  EXPECT_TRUE(cds()->FieldByName("USU_USUARIO")->AsVariant().isNull());
  // Rows made by InsertUser carry this creation date; later tests use it to show that an edit
  // leaves USU_DTCRIA alone.
  EXPECT_EQ(cds()->FieldByName("USU_DTCRIA")->AsDate(), QDate(2020, 1, 2));

  OpenKey(99);
  EXPECT_TRUE(cds()->IsEmpty());
  cds()->Close();
  // The second Close must not throw, since the set is already closed.
  cds()->Close();  // closing a closed record set does nothing
  EXPECT_FALSE(cds()->Active());
}

TEST_F(RecordSetTest, InsertEditAndDeleteAreWrittenByApplyUpdates) {
  // Opening on a key with no row gives an empty set to insert into.
  OpenKey(-1);
  cds()->Insert();
  // The code is read right after Insert because the new-record rule assigns it. The same value is
  // used to find the row once it is written.
  const int code = DM->cdsUsuarioUSU_COD->AsInteger();
  EXPECT_EQ(DM->cdsUsuarioUSU_STATUS->AsString(), "SIM");
  EXPECT_EQ(DM->cdsUsuarioUSU_DTCRIA->AsDate(), QDate::currentDate());
  // USU_DTATU stays null until the write, where ApplyUpdates stamps it with today, as the later
  // checks show.
  EXPECT_TRUE(DM->cdsUsuarioUSU_DTATU->IsNull());
  DM->cdsUsuarioUSU_NOME->SetAsString("NOVO");
  DM->cdsUsuarioUSU_EMAIL->SetAsString("novo@xx.com");
  DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
  // The result is the number of records that failed to write; 0 means every pending change was
  // written and cleared.
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(cds()->ChangeCount(), 0);
  EXPECT_EQ(Stored("USU_NOME", code).toString(), "NOVO");
  EXPECT_EQ(Stored("USU_STATUS", code).toString(), "SIM");
  EXPECT_EQ(Stored("USU_DTCRIA", code).toDate(), QDate::currentDate());
  EXPECT_EQ(Stored("USU_DTATU", code).toDate(), QDate::currentDate());

  db_.InsertUser(50, "VELHO", "velho@xx.com");
  OpenKey(50);
  cds()->Edit();
  DM->cdsUsuarioUSU_NOME->SetAsString("VELHO ALTERADO");
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(Stored("USU_NOME", 50).toString(), "VELHO ALTERADO");
  EXPECT_EQ(Stored("USU_DTATU", 50).toDate(), QDate::currentDate());
  // An edit stamps USU_DTATU but leaves USU_DTCRIA as it was read.
  EXPECT_EQ(Stored("USU_DTCRIA", 50).toDate(), QDate(2020, 1, 2));

  // Delete takes the row out of view at once, but the deletion stays one pending change until
  // ApplyUpdates writes it.
  cds()->Delete();
  EXPECT_TRUE(cds()->IsEmpty());
  EXPECT_EQ(cds()->ChangeCount(), 1);
  EXPECT_EQ(cds()->ApplyUpdates(0), 0);
  EXPECT_FALSE(Stored("USU_COD", 50).isValid());
}

TEST_F(RecordSetTest, CancelAndCancelUpdatesDropChanges) {
  db_.InsertUser(7, "SETE", "sete@xx.com");
  OpenKey(7);
  cds()->Edit();
  DM->cdsUsuarioUSU_NOME->SetAsString("OUTRO");
  // Cancel undoes only the open edit; nothing becomes pending.
  cds()->Cancel();
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "SETE");
  EXPECT_EQ(cds()->ChangeCount(), 0);

  cds()->Edit();
  DM->cdsUsuarioUSU_NOME->SetAsString("OUTRO");
  // Post, unlike Cancel, keeps the change pending. With the posted insert below, that makes two
  // changes.
  cds()->Post();
  cds()->Insert();
  DM->cdsUsuarioUSU_NOME->SetAsString("NOVO");
  cds()->Post();
  EXPECT_EQ(cds()->RecordCount(), 2);
  EXPECT_EQ(cds()->ChangeCount(), 2);
  // CancelUpdates drops every pending change: the inserted record goes and the edited one gets its
  // name as read.
  cds()->CancelUpdates();
  EXPECT_EQ(cds()->RecordCount(), 1);
  EXPECT_EQ(cds()->ChangeCount(), 0);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "SETE");

  cds()->Delete();
  // A pending deletion is undone too, so the following ApplyUpdates has nothing to write and the
  // table keeps its row.
  cds()->CancelUpdates();
  EXPECT_EQ(cds()->RecordCount(), 1);
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(Count(), 1);
}

TEST_F(RecordSetTest, InsideAnActiveTransactionTheCallerCommitsOrRollsBack) {
  // A second attachment shows only what has been committed, so it tells a write apart from a
  // commit.
  auto other = db_.Connect();
  db::SqlQuery peek;
  peek.SetConnection(other.get());
  peek.SQL << "select count(*) from USUARIO";
  // Closes and reopens peek so that each call reads the count again.
  auto othersSee = [&] {
    peek.Close();
    peek.Open();
    return peek.Fields(0)->AsInteger();
  };

  // Runs the same write once rolled back and once committed. Each pass uses its own e-mail because
  // a unique index covers that column.
  for (bool commit : {false, true}) {
    OpenKey(-1);
    DM->Transaction->StartTransaction();
    cds()->Insert();
    DM->cdsUsuarioUSU_NOME->SetAsString("EM TRANSACAO");
    DM->cdsUsuarioUSU_EMAIL->SetAsString(commit ? "c@xx.com" : "r@xx.com");
    DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
    EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
    // When the caller started the transaction, ApplyUpdates writes inside it and leaves it open
    // for the caller to end.
    EXPECT_TRUE(DM->Transaction->Active());
    EXPECT_EQ(othersSee(), 0) << "written before the caller committed";
    commit ? DM->Transaction->Commit() : DM->Transaction->Rollback();
    EXPECT_EQ(othersSee(), commit ? 1 : 0);
  }
}

TEST_F(RecordSetTest, WithoutATransactionFailuresWithinMaxErrorsCommitAndBeyondRollBack) {
  // Both rows are edited. Row 2 is then changed by another statement, so its write, which is
  // matched on the values as read, finds no row.
  db_.InsertUser(1, "UM", "um@xx.com");
  db_.InsertUser(2, "DOIS", "dois@xx.com");
  // With maxErrors 0, one failure rolls back the whole apply, so row 1 is not written and both
  // changes stay pending. With -1, row 1 is committed and only row 2 stays pending.
  for (int maxErrors : {0, -1}) {
    cds()->Close();
    cds()->CommandText = "select * from USUARIO order by USU_COD";
    cds()->Open();
    cds()->Edit();  // record 1: can be written
    // The pass number is part of the name, so the two passes write different values.
    DM->cdsUsuarioUSU_NOME->SetAsString(QStringLiteral("UM %1").arg(maxErrors));
    cds()->Post();
    cds()->Next();
    cds()->Edit();  // record 2: changed meanwhile by another desk
    DM->cdsUsuarioUSU_NOME->SetAsString("DOIS MEU");
    cds()->Post();
    // This runs after row 2 was read and posted, so the stored row no longer matches what the
    // record set holds.
    db_.Exec("update USUARIO set USU_NOME = ? where USU_COD = 2",
             {QStringLiteral("DOIS DELES %1").arg(maxErrors)});

    EXPECT_EQ(cds()->ApplyUpdates(maxErrors), 1);
    EXPECT_EQ(Stored("USU_NOME", 2).toString(), QStringLiteral("DOIS DELES %1").arg(maxErrors));
    if (maxErrors == 0) {
      EXPECT_EQ(Stored("USU_NOME", 1).toString(), "UM") << "the transaction should have been rolled back";
      EXPECT_EQ(cds()->ChangeCount(), 2);
    } else {
      EXPECT_EQ(Stored("USU_NOME", 1).toString(), "UM -1");
      EXPECT_EQ(cds()->ChangeCount(), 1);
    }
    // Drops what is still pending, so the next pass starts from a clean set.
    cds()->CancelUpdates();
  }
}

// Covers each way a row can move out from under a pending change. In every case the change stays
// pending with one error text, and the other side's data survives.
TEST_F(RecordSetTest, ARowChangedOrDeletedElsewhereIsNotOverwrittenAndStaysPending) {
  struct Case {
    const char* name;
    const char* otherStatement;
    bool deleteHere;
  };
  const Case cases[] = {
      {"changed elsewhere, edited here", "update USUARIO set USU_NOME = 'DELES' where USU_COD = 3", false},
      {"deleted elsewhere, edited here", "delete from USUARIO where USU_COD = 3", false},
      {"changed elsewhere, deleted here", "update USUARIO set USU_NOME = 'DELES' where USU_COD = 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_.Exec("delete from USUARIO");
    db_.InsertUser(3, "TRES", "tres@xx.com");
    OpenKey(3);
    auto other = db_.Connect();
    db::SqlQuery q;
    q.SetConnection(other.get());
    q.SQL << c.otherStatement;
    // Runs on a separate attachment outside any edit, so the change is committed before this side
    // writes.
    q.ExecSQL();
    // Keeps the other side's value to prove it was not overwritten; after the delete case this is
    // an invalid QVariant.
    const QVariant theirs = Stored("USU_NOME", 3);
    if (c.deleteHere) {
      cds()->Delete();
    } else {
      cds()->Edit();
      DM->cdsUsuarioUSU_NOME->SetAsString("MEU");
    }
    int failed = -1;
    // A row that no longer matches is reported through the count and UpdateErrors, not as an
    // exception.
    EXPECT_NO_THROW(failed = cds()->ApplyUpdates(-1));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(cds()->ChangeCount(), 1);
    ASSERT_EQ(cds()->UpdateErrors().size(), 1);
    EXPECT_FALSE(cds()->UpdateErrors().first().isEmpty());
    EXPECT_EQ(Stored("USU_NOME", 3), theirs);
    cds()->CancelUpdates();
  }
}

// Row 4 has a null USU_USUARIO. The match must compare it as null for the update to find the row.
TEST_F(RecordSetTest, ANullColumnStillMatchesAndTheDatabaseReasonIsKept) {
  db_.InsertUser(4, "QUATRO", "quatro@xx.com");  // login name is null
  db_.InsertUser(5, "CINCO", "cinco@xx.com");
  OpenKey(4);
  cds()->Edit();
  DM->cdsUsuarioUSU_USUARIO->SetAsString("QUATRO");
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(Stored("USU_USUARIO", 4).toString(), "QUATRO");

  // A refusal of the database itself (the unique e-mail index) is kept with the record.
  cds()->Edit();
  // This is row 5's e-mail, so the unique index refuses the write. The engine's text, which names
  // the index, is kept as the record's error.
  DM->cdsUsuarioUSU_EMAIL->SetAsString("cinco@xx.com");
  EXPECT_EQ(cds()->ApplyUpdates(-1), 1);
  ASSERT_EQ(cds()->UpdateErrors().size(), 1);
  EXPECT_TRUE(cds()->UpdateErrors().first().contains("IDX_USUARIO_EMAIL"))
      << cds()->UpdateErrors().first().toStdString();
  EXPECT_EQ(Stored("USU_EMAIL", 4).toString(), "quatro@xx.com");
}

TEST_F(RecordSetTest, ValuesRoundTripUnchanged) {
  // Quotes, accents, SQL-like text, comment and parameter markers, and 150 characters. The last
  // value fills the field's size of 150, although each of those characters takes two bytes.
  const QString values[] = {
      QStringLiteral("O'Brien \"aspas\""),
      QStringLiteral("José da Conceição Ávila Müller"),
      QStringLiteral("x'; DROP TABLE USUARIO; --"),
      QStringLiteral("linha -- comentário ; ponto e vírgula :param ?"),
      QString(150, QChar(0x00E7)),  // 150 two-byte characters
  };
  int i = 0;
  for (const QString& v : values) {
    SCOPED_TRACE(v.toStdString());
    OpenKey(-1);
    cds()->Insert();
    const int code = DM->cdsUsuarioUSU_COD->AsInteger();
    DM->cdsUsuarioUSU_NOME->SetAsString(v);
    // Each value gets a distinct e-mail because of the unique index.
    DM->cdsUsuarioUSU_EMAIL->SetAsString(QStringLiteral("v%1@xx.com").arg(i++));
    DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
    ASSERT_EQ(cds()->ApplyUpdates(-1), 0) << cds()->UpdateErrors().join(";").toStdString();
    EXPECT_EQ(Stored("USU_NOME", code).toString(), v);
    // ... and an update matched on that value as read finds its row.
    OpenKey(code);
    EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), v);
    cds()->Edit();
    DM->cdsUsuarioUSU_USUARIO->SetAsString("X");
    EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  }
  // The table still exists, so the text that looked like a statement was bound as a value and
  // never run.
  EXPECT_EQ(db_.Scalar("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'USUARIO'").toInt(), 1);
}

TEST_F(RecordSetTest, AFailingNewRecordRuleLeavesBrowseStateAndReachesTheCaller) {
  OpenKey(-1);
  // Without the sequence the new-record rule cannot assign a code, so Insert fails.
  db_.Exec("DROP SEQUENCE GEN_USUARIO");
  EXPECT_THROW(cds()->Insert(), orvo::DatabaseError);
  // After the failure the record set is back in Browse with nothing added or pending.
  EXPECT_EQ(cds()->state(), db::DataSet::State::Browse);
  EXPECT_TRUE(cds()->IsEmpty());
  EXPECT_EQ(cds()->ChangeCount(), 0);
}

TEST_F(RecordSetTest, RefreshReadsTheRecordAgain) {
  db_.InsertUser(8, "OITO", "oito@xx.com");
  OpenKey(8);
  // The table changes behind the open record set, which keeps its copy until Refresh reads the row
  // again.
  db_.Exec("update USUARIO set USU_NOME = 'OITO NOVO' where USU_COD = 8");
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "OITO");
  cds()->Refresh();
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "OITO NOVO");
}

TEST_F(RecordSetTest, AnUntouchedNewRecordIsDroppedNotWritten) {
  db_.InsertUser(1, "UM", "um@xx.com");
  OpenKey(1);
  // Only the new-record rule's defaults are set: ending the insert drops it, whether a move or
  // ApplyUpdates ends it.
  cds()->Insert();
  EXPECT_FALSE(cds()->Modified());
  // Moving away ends the untouched insert by dropping it rather than posting it.
  cds()->First();
  EXPECT_EQ(cds()->state(), db::DataSet::State::Browse);
  EXPECT_EQ(cds()->RecordCount(), 1);
  cds()->Insert();
  // ApplyUpdates also ends the untouched insert by dropping it: nothing is written and nothing
  // stays pending.
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(cds()->ChangeCount(), 0);
  EXPECT_EQ(cds()->RecordCount(), 1);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "UM");
  EXPECT_EQ(Count(), 1);

  // One field set is a change: the record is posted and written.
  cds()->Insert();
  DM->cdsUsuarioUSU_NOME->SetAsString("DOIS");
  DM->cdsUsuarioUSU_EMAIL->SetAsString("dois@xx.com");
  DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(Count(), 2);
}

// A record set of its own over any select, with no persistent fields: every column a field.
struct AnyTable {
  // Wires source, provider and records in that order. Members are destroyed in reverse, so records
  // goes before the provider and query it uses.
  explicit AnyTable(db::Connection* c, const QString& select) {
    source.SetConnection(c);
    provider.SetDataSet(&source);
    records.SetProvider(&provider);
    records.CommandText = select;
    records.Open();
  }
  db::Field* operator[](const char* name) { return records.FieldByName(QString::fromUtf8(name)); }
  db::SqlQuery source;
  db::Provider provider;
  db::RecordSet records;
};

TEST_F(RecordSetTest, AChangeThatWouldReachSeveralRowsIsRefusedAndUndone) {
  // Two rows alike in every column but a blob, which no row match compares; a third differs in a
  // binary text column, which it does.
  db_.Exec(
      "create table PARES (NOME varchar(20), FOTO blob sub_type binary, CHAVE char(2) character set octets)");
  // Rows 1 and 2 differ only in the blob, which the match leaves out. Row 3 differs in CHAVE, an
  // octets text that the match does compare.
  db_.Exec("insert into PARES values ('ANA', ?, ?)", {QByteArray("foto 1"), QByteArray("\x01\x02")});
  db_.Exec("insert into PARES values ('ANA', ?, ?)", {QByteArray("foto 2"), QByteArray("\x01\x02")});
  db_.Exec("insert into PARES values ('ANA', ?, ?)", {QByteArray("foto 3"), QByteArray("\x01\x03")});
  // Ordering by CHAVE puts a duplicate first and the unique row last.
  AnyTable t(DM->Connection, "select * from PARES order by CHAVE");
  auto stored = [&] {
    return db_.Scalar("select list(NOME, ',') from (select NOME from PARES order by CHAVE)");
  };

  t.records.Edit();
  t["NOME"]->SetAsString("BIA");
  // The update would match rows 1 and 2 alike, so it is refused, nothing is changed, and the
  // change stays pending with the message below.
  EXPECT_EQ(t.records.ApplyUpdates(-1), 1);
  EXPECT_EQ(
      t.records.UpdateErrors(),
      QStringList{"Há outros registros iguais a este na tabela, e a alteração atingiria todos eles; nada foi "
                  "alterado."});
  EXPECT_EQ(stored().toString(), "ANA,ANA,ANA");
  t.records.CancelUpdates();

  t.records.Delete();
  // The delete is refused the same way, even with maxErrors 0.
  EXPECT_EQ(t.records.ApplyUpdates(0), 1);
  EXPECT_EQ(
      t.records.UpdateErrors(),
      QStringList{"Há outros registros iguais a este na tabela, e a exclusão atingiria todos eles; nada foi "
                  "excluído."});
  EXPECT_EQ(db_.Scalar("select count(*) from PARES").toInt(), 3);
  t.records.CancelUpdates();

  // The last row has its own CHAVE, so its match reaches exactly one row and the write succeeds.
  t.records.Last();
  t.records.Edit();
  t["NOME"]->SetAsString("CAIO");
  EXPECT_EQ(t.records.ApplyUpdates(-1), 0);
  EXPECT_EQ(stored().toString(), "ANA,ANA,CAIO");
}

// Uses values with more precision than a double or a millisecond holds, and a padded CHAR. The
// update must still match them as stored and must not rewrite them.
TEST_F(RecordSetTest, ExactValuesAreMatchedAsReadAndNotRewritten) {
  db_.Exec(
      "create table EXATOS (ID integer, N numeric(18,4), T time, TS timestamp, D double precision, "
      "C char(6), NOME varchar(20))");
  db_.Exec(
      "insert into EXATOS values (1, 12345678901234.5678, '10:30:15.1234', '2020-01-02 23:59:59.9999', "
      "0.1, 'ab', 'UM')");
  const QString exact =
      "select cast(N as varchar(30)) || ' ' || cast(T as varchar(20)) || ' ' || cast(TS as varchar(30)) || ' "
      "' || "
      "C || '|' from EXATOS";
  const QString before = db_.Scalar(exact).toString();
  // CHAR(6) is stored padded to 6 characters, as the blanks before the bar show.
  ASSERT_EQ(before, "12345678901234.5678 10:30:15.1234 2020-01-02 23:59:59.9999 ab    |");
  AnyTable t(DM->Connection, "select * from EXATOS");
  EXPECT_EQ(t["C"]->AsString(), "ab") << "a fixed-width text is read without its padding";

  t.records.Edit();
  t["NOME"]->SetAsString("DOIS");
  EXPECT_EQ(t.records.ApplyUpdates(-1), 0) << t.records.UpdateErrors().join(";").toStdString();
  EXPECT_EQ(db_.Scalar("select NOME from EXATOS").toString(), "DOIS");
  // Only NOME changed in storage; the exact columns read the same as before the edit.
  EXPECT_EQ(db_.Scalar(exact).toString(), before);
  // Once more, on the values as the update returned them.
  t.records.Edit();
  t["NOME"]->SetAsString("TRES");
  EXPECT_EQ(t.records.ApplyUpdates(-1), 0) << t.records.UpdateErrors().join(";").toStdString();
  // The delete matches the same exact values, and the row is gone afterwards.
  t.records.Delete();
  EXPECT_EQ(t.records.ApplyUpdates(0), 0) << t.records.UpdateErrors().join(";").toStdString();
  EXPECT_EQ(db_.Scalar("select count(*) from EXATOS").toInt(), 0);
}

// A statement that reads a value about the table beside the record, in one round trip: the record
// set opened on the record's part writes it back and reads it again as if it had read it itself.
TEST_F(RecordSetTest, OpenedOnTheRecordPartOfAWiderReadItWritesAndReadsAgainAsItsOwn) {
  db_.InsertUser(5, "CINCO", "cinco@xx.com");
  db_.InsertUser(6, "SEIS", "seis@xx.com");
  std::vector<db::Param> params{db::Param(QStringLiteral("K"))};
  params.front().SetAsInteger(5);
  // Read runs the statement and returns its rows without opening the record set. Column 0 holds
  // the max code and the rest are R.*.
  const db::Fetched all = cds()->Read(
      QStringLiteral("select (select max(USU_COD) from USUARIO), R.* from RDB$DATABASE "
                     "left join USUARIO R on R.USU_COD = :K"),
      params);
  ASSERT_EQ(all.rows.size(), 1u);
  EXPECT_EQ(all.rows.front().value(0).toInt(), 6);
  EXPECT_FALSE(cds()->Active()) << "reading touched the record set";

  cds()->CommandText = QStringLiteral("select * from USUARIO where USU_COD = :COD");
  cds()->ParamByName(QStringLiteral("COD")).SetAsInteger(5);
  // Slice keeps columns 1 to the end. With N columns that is the N-1 columns of R.*, which OpenOn
  // takes as if the record set had read them.
  cds()->OpenOn(db::Slice(all, 1, int(all.columns.size()) - 1));
  ASSERT_EQ(cds()->RecordCount(), 1);
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "CINCO");
  // The table to write is found from CommandText, even though the rows came from another
  // statement.
  EXPECT_EQ(cds()->UpdateTable(), "USUARIO");

  // Matched on the values as read, and given back by the update: no need to read it again.
  cds()->Edit();
  DM->cdsUsuarioUSU_NOME->SetAsString("CINCO NOVO");
  // CurrentReadBack is false before the write and true once the update's returned values replace
  // the record.
  EXPECT_FALSE(cds()->CurrentReadBack());
  ASSERT_EQ(cds()->ApplyUpdates(-1), 0);
  EXPECT_EQ(Stored("USU_NOME", 5).toString(), "CINCO NOVO");
  EXPECT_TRUE(cds()->CurrentReadBack());
  // USU_DTATU is set by the write, so today's date here comes from the values the update returned.
  EXPECT_EQ(DM->cdsUsuarioUSU_DTATU->AsDate(), QDate::currentDate());

  db_.Exec("update USUARIO set USU_NOME = 'CINCO DE FORA' where USU_COD = 5");
  cds()->Refresh();
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "CINCO DE FORA");
  // Refresh reads the row from the table, which clears the read-back flag.
  EXPECT_FALSE(cds()->CurrentReadBack()) << "a record read again is not one written";
}

// A blob is not given back by the statement that writes the row: a record with one is read again.
TEST_F(RecordSetTest, ARecordWithABlobIsNotTakenAsGivenBackWhole) {
  // A blob column is not among the returned columns, so after a write the record is read again and
  // CurrentReadBack stays false.
  db_.Exec("create table FICHAS (ID integer not null primary key, NOME varchar(20), NOTA blob sub_type text)");
  db_.Exec("insert into FICHAS values (1, 'ANA', 'nota')");
  AnyTable t(DM->Connection, "select * from FICHAS");
  t.records.Edit();
  t["NOME"]->SetAsString("BIA");
  ASSERT_EQ(t.records.ApplyUpdates(-1), 0);
  EXPECT_FALSE(t.records.CurrentReadBack());
  // The same table without the blob column is taken back from the update alone.
  AnyTable plain(DM->Connection, "select ID, NOME from FICHAS");
  plain.records.Edit();
  plain["NOME"]->SetAsString("CAIO");
  ASSERT_EQ(plain.records.ApplyUpdates(-1), 0);
  EXPECT_TRUE(plain.records.CurrentReadBack());
}

TEST_F(RecordSetTest, TheTableAndColumnsAreWrittenAsTheDatabaseSpellsThem) {
  // A table and columns with accents and spaces, which must be quoted exactly as the database
  // spells them.
  db_.Exec(R"(create table "Usuários" ("Código" integer, "Nome Completo" varchar(20)))");
  db_.Exec(R"(insert into "Usuários" values (1, 'ANA'))");
  // The first FROM belongs to a sub-select: the table is that of the columns.
  AnyTable t(DM->Connection,
             R"(select (select count(*) from RDB$DATABASE) as "Total", u.* from "Usuários" u)");
  // The sub-select's RDB$DATABASE comes first in the text, but the table written is the one the
  // u.* columns come from.
  EXPECT_EQ(t.records.UpdateTable(), "Usuários");
  t.records.Edit();
  t["Nome Completo"]->SetAsString("ANA MARIA");
  EXPECT_EQ(t.records.ApplyUpdates(-1), 0) << t.records.UpdateErrors().join(";").toStdString();
  t.records.Insert();
  t["Código"]->SetAsInteger(2);
  t["Nome Completo"]->SetAsString("BIA");
  EXPECT_EQ(t.records.ApplyUpdates(-1), 0) << t.records.UpdateErrors().join(";").toStdString();
  // First is the edited row 1. Deleting it leaves only 2:BIA, as the final check expects.
  t.records.First();
  t.records.Delete();
  EXPECT_EQ(t.records.ApplyUpdates(0), 0) << t.records.UpdateErrors().join(";").toStdString();
  EXPECT_EQ(db_.Scalar(R"(select list("Código" || ':' || "Nome Completo") from "Usuários")").toString(),
            "2:BIA");
}

// Ends the data module's attachment from another one, as a server that went away would.
void DropAttachmentOf(testsupport::TempDatabase& db, db::Connection& c) {
  // Reads the attachment id of c itself, then ends that attachment with a statement from db.
  // Assumes the query returns one row.
  std::vector<db::RowValues> id;
  c.Execute("select CURRENT_CONNECTION from RDB$DATABASE", {}, nullptr, &id);
  db.Exec("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?", {id.front().value(0)});
}

TEST_F(RecordSetTest, ALostAttachmentBeforeAnyWriteIsAttachedAgainAndTheWriteMadeOnce) {
  db_.InsertUser(1, "UM", "um@xx.com");
  db_.InsertUser(2, "DOIS", "dois@xx.com");
  // Counts attachments so far, so the checks below can show exactly one new attachment per lost
  // one.
  const int attached = DM->Connection->AttachCount();

  // An edit whose transaction has begun but holds nothing (its one statement failed): losing it
  // loses nothing, so no undo runs and the save goes on, on a new attachment.
  OpenKey(2);
  DM->Transaction->StartTransaction();
  bool undone = false;
  QObject owner;
  // The callback would run if the transaction's work were undone; it must not run, because the
  // transaction holds nothing.
  DM->Transaction->OnNotCommitted(&owner, [&] { undone = true; });
  // This statement fails, so the transaction has begun but holds no change.
  EXPECT_THROW(DM->Connection->Execute("insert into USUARIO (USU_COD) values (9)", {}), orvo::DatabaseError);
  cds()->Edit();
  DM->cdsUsuarioUSU_NOME->SetAsString("DOIS NOVO");
  DropAttachmentOf(db_, *DM->Connection);
  // ApplyUpdates attaches again and writes the edit once, still inside the caller's transaction,
  // which is committed just below.
  EXPECT_EQ(cds()->ApplyUpdates(-1), 0) << cds()->UpdateErrors().join(";").toStdString();
  EXPECT_FALSE(undone);
  DM->Transaction->Commit();
  EXPECT_EQ(Stored("USU_NOME", 2).toString(), "DOIS NOVO");
  EXPECT_EQ(DM->Connection->AttachCount(), attached + 1);

  // A deletion in a transaction of its own, on an attachment that went away meanwhile.
  OpenKey(1);
  // The attachment is lost again, this time before a write in ApplyUpdates' own transaction.
  DropAttachmentOf(db_, *DM->Connection);
  cds()->Delete();
  EXPECT_EQ(cds()->ApplyUpdates(0), 0) << cds()->UpdateErrors().join(";").toStdString();
  EXPECT_EQ(cds()->ChangeCount(), 0);
  EXPECT_TRUE(cds()->IsEmpty());
  // One row left shows that the deletion ran exactly once on the new attachment.
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(DM->Connection->AttachCount(), attached + 2);
}

}  // namespace
