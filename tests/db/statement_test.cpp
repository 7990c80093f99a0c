// Statements and transactions on the embedded engine: values of every column type, statements
// kept prepared, the transaction each kind of statement runs in, and failures in the operator's
// words.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"
#include "support/failure.h"
#include "support/tempdb.h"

namespace {

using testsupport::FailureOf;
using testsupport::TempDatabase;

// Opens `sql` on `c` with positional values for its named parameters, in order of appearance.
std::unique_ptr<db::SqlQuery> Select(db::Connection& c, const QString& sql, const QVariantList& values = {}) {
  // Value i is bound to the i-th name. QList::value gives a null QVariant for any name past the
  // end of values.
  auto q = std::make_unique<db::SqlQuery>();
  q->SetConnection(&c);
  q->SQL << sql;
  const QStringList names = db::ParseNamedParams(sql).paramNames;
  // Names come from the same parser the tests in sqltext_test check, so the order of values is the
  // order in which the names appear.
  for (int i = 0; i < names.size(); ++i) q->ParamByName(names[i]).SetAsVariant(values.value(i));
  q->Open();
  return q;
}

TEST(Statements, EveryColumnTypeComesBackAsItWasBound) {
  TempDatabase tdb;
  tdb.Exec(
      "create table TIPOS (I INTEGER, B BIGINT, S SMALLINT, N NUMERIC(15,2), D DECIMAL(9,3), "
      "F DOUBLE PRECISION, V VARCHAR(20), C CHAR(5), DT DATE, T TIME, TS TIMESTAMP, X BLOB SUB_TYPE TEXT)");
  auto c = tdb.Connect();
  const QString longText = QString(30000, QChar(0x00E7)) + QStringLiteral("fim");
  struct Case {
    const char* column;
    QVariant bound;
    QVariant expected;
    db::FieldType type;
    int size;
  };
  // Text is converted to the column's type: " -15 " is trimmed, "1234,56" uses a decimal comma,
  // and "31/12/1999" is read day first. -0.125 rounds to -0.13 at NUMERIC's two decimals. Size is
  // the character size for text and 0 otherwise.
  const Case cases[] = {
      {"I", 2147483647, 2147483647, db::FieldType::Integer, 0},
      {"I", QStringLiteral(" -15 "), -15, db::FieldType::Integer, 0},
      {"B", qlonglong(9007199254740993LL), qlonglong(9007199254740993LL), db::FieldType::LargeInt, 0},
      {"S", -32768, -32768, db::FieldType::Integer, 0},
      {"N", QStringLiteral("1234,56"), 1234.56, db::FieldType::Float, 0},
      {"N", -0.125, -0.13, db::FieldType::Float, 0},
      {"D", 1.5, 1.5, db::FieldType::Float, 0},
      {"F", 3.25, 3.25, db::FieldType::Float, 0},
      {"V", QStringLiteral("Ação ÇÃO 😀"), QStringLiteral("Ação ÇÃO 😀"), db::FieldType::String, 20},
      {"V", QStringLiteral(""), QStringLiteral(""), db::FieldType::String, 20},
      // A fixed-width text is read without the blanks that pad it.
      {"C", QStringLiteral("çã"), QStringLiteral("çã"), db::FieldType::String, 5},
      {"DT", QDate(2024, 2, 29), QDate(2024, 2, 29), db::FieldType::Date, 0},
      {"DT", QStringLiteral("31/12/1999"), QDate(1999, 12, 31), db::FieldType::Date, 0},
      {"T", QTime(13, 45, 30, 250), QTime(13, 45, 30, 250), db::FieldType::Time, 0},
      {"TS", QDateTime(QDate(2001, 9, 9), QTime(1, 46, 40)), QDateTime(QDate(2001, 9, 9), QTime(1, 46, 40)),
       db::FieldType::DateTime, 0},
      {"X", longText, longText, db::FieldType::Blob, 0},
  };
  for (const Case& k : cases) {
    // The trace keeps 30 characters, because the blob case is over 30000 long.
    SCOPED_TRACE(std::string(k.column) + " = " + k.bound.toString().left(30).toStdString());
    tdb.Exec("delete from TIPOS");
    db::SqlQuery insert;
    insert.SetConnection(c.get());
    insert.SQL << QStringLiteral("insert into TIPOS (%1) values (:Valor)").arg(k.column);
    insert.ParamByName("Valor").SetAsVariant(k.bound);
    insert.ExecSQL();
    auto q = Select(*c, QStringLiteral("select %1 from TIPOS").arg(k.column));
    ASSERT_EQ(q->RecordCount(), 1);
    db::Field* f = q->Fields(0);
    EXPECT_EQ(f->FieldName(), k.column);
    EXPECT_EQ(f->DataType(), k.type);
    EXPECT_EQ(f->Size(), k.size);
    EXPECT_EQ(f->AsVariant(), k.expected);
    // A null of the type comes back as a null.
    tdb.Exec(QStringLiteral("update TIPOS set %1 = ?").arg(k.column), {QVariant()});
    q = Select(*c, QStringLiteral("select %1 from TIPOS").arg(k.column));
    EXPECT_TRUE(q->Fields(0)->IsNull());
  }
}

// A text with a collation of its own names that collation beside its character set in the
// statement's description; it is read, and bound, in its character set all the same.
TEST(Statements, TextWithACollationOfItsOwnKeepsItsCharacterSet) {
  TempDatabase tdb;
  // With UNICODE_CI_AI, case and accents are ignored, so the parameter 'acao cao' matches the
  // stored 'Ação ÇÃO'.
  tdb.Exec("create table NOMES (N VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI)");
  tdb.Exec("insert into NOMES values (?)", {QStringLiteral("Ação ÇÃO")});
  auto c = tdb.Connect();
  auto q = Select(*c, "select N, N collate UNICODE_CI from NOMES where N = :N", {QStringLiteral("acao cao")});
  ASSERT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->Fields(0)->AsString(), QStringLiteral("Ação ÇÃO"));
  EXPECT_EQ(q->Fields(1)->AsString(), QStringLiteral("Ação ÇÃO"));
}

TEST(Statements, ValuesThatDoNotFitTheParameterAreRefusedWithAMessage) {
  TempDatabase tdb;
  tdb.InsertUser(1, "UM", "um@x.com");
  auto c = tdb.Connect();
  struct Case {
    const char* sql;
    QVariant value;
    const char* messagePart;
  };
  // Each value is refused before it reaches the engine, with a message that says why. 1 << 40 is
  // outside the INTEGER range, and the 11-character values exceed the 10 characters USU_SENHA
  // holds, whether each character takes one byte or two.
  const Case cases[] = {
      {"select count(*) from USUARIO where USU_COD = :V", QStringLiteral("12a"), "não é um número válido"},
      {"select count(*) from USUARIO where USU_COD = :V", qlonglong(1) << 40, "fora da faixa"},
      {"select count(*) from USUARIO where USU_DTCRIA = :V", QStringLiteral("31/02/2020"), "não é uma data"},
      {"select count(*) from USUARIO where USU_SENHA = :V", QString(41, 'x'), "longo demais"},
      {"select count(*) from RDB$DATABASE where CURRENT_TIME = :V", QStringLiteral("25:61"),
       "não é uma hora"},
      {"select count(*) from RDB$DATABASE where CURRENT_TIME = :V", QVariant(QTime()), "não é uma hora"},
      {"select count(*) from RDB$DATABASE where CURRENT_TIMESTAMP = :V",
       QStringLiteral("2020-01-02T25:00:00"), "não é uma data e hora"},
      {"update USUARIO set USU_SENHA = :V", QString(11, 'x'), "longo demais: cabem 10 caracteres"},
      {"update USUARIO set USU_SENHA = :V", QString(11, QChar(0x00E7)), "longo demais: cabem 10 caracteres"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    // Execute takes positional values, so the :V marker is turned into ? first. FailureOf returns
    // the text of the error thrown.
    const QString message = FailureOf([&] { c->Execute(db::ParseNamedParams(k.sql).sql, {k.value}); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(k.messagePart))) << message.toStdString();
  }
  // An empty text is no value for a number: it matches nothing.
  EXPECT_EQ(
      Select(*c, "select count(*) from USUARIO where USU_COD = :V", {QString()})->Fields(0)->AsInteger(), 0);
}

TEST(Statements, AreKeptPreparedPerTextAndCountTheRowsTheyChange) {
  TempDatabase tdb;
  for (int i = 1; i <= 5; ++i)
    tdb.InsertUser(i, QStringLiteral("U%1").arg(i), QStringLiteral("u%1@x.com").arg(i));
  auto c = tdb.Connect();
  db::SqlQuery q;
  q.SetConnection(c.get());
  q.SQL << "select count(*) from USUARIO where USU_COD > :K";
  // PrepareCount counts statements prepared on c, so every check below is measured from this
  // point.
  const int before = c->PrepareCount();
  for (int k = 0; k < 5; ++k) {
    q.Close();
    q.ParamByName("K").SetAsInteger(k);
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 5 - k);
  }
  // Reopening with new parameter values prepares the text only once.
  EXPECT_EQ(c->PrepareCount() - before, 1);
  // Another query with the same text uses the same statement; a changed text gets its own.
  EXPECT_EQ(Select(*c, "select count(*) from USUARIO where USU_COD > :K", {0})->Fields(0)->AsInteger(), 5);
  EXPECT_EQ(c->PrepareCount() - before, 1);
  q.Close();
  q.SQL = QStringList{"select count(*) from USUARIO where USU_COD < :K"};
  q.ParamByName("K").SetAsInteger(3);
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
  EXPECT_EQ(c->PrepareCount() - before, 2);
  // The statements kept are bounded: after a hundred other texts the first is prepared again.
  for (int i = 0; i < 100; ++i) Select(*c, QStringLiteral("select %1 from RDB$DATABASE").arg(i));
  const int afterMany = c->PrepareCount();
  Select(*c, "select count(*) from USUARIO where USU_COD > :K", {0});
  EXPECT_EQ(c->PrepareCount(), afterMany + 1);

  db::SqlQuery update;
  update.SetConnection(c.get());
  update.SQL << "update USUARIO set USU_USUARIO = 'X' where USU_COD <= :K";
  update.ParamByName("K").SetAsInteger(2);
  update.ExecSQL();
  // RowsAffected counts the rows the last ExecSQL changed: 2 for codes up to 2, and 0 when no code
  // matches.
  EXPECT_EQ(update.RowsAffected(), 2u);
  update.ParamByName("K").SetAsInteger(0);
  update.ExecSQL();
  EXPECT_EQ(update.RowsAffected(), 0u);
}

// The transaction a statement runs in, as the engine's monitoring tables describe it.
struct TransactionKind {
  int readOnly, isolation, lockTimeout;
  qint64 id;
};
TransactionKind KindOfCurrent(db::Connection& c) {
  // Runs on c itself, so the row read describes the transaction this very select runs in.
  auto q = Select(c,
                  "select MON$READ_ONLY, MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, MON$TRANSACTION_ID "
                  "from MON$TRANSACTIONS where MON$TRANSACTION_ID = CURRENT_TRANSACTION");
  return {q->Fields(0)->AsInteger(), q->Fields(1)->AsInteger(), q->Fields(2)->AsInteger(),
          q->Fields(3)->AsLargeInt()};
}
constexpr int kReadCommittedRecordVersion = 2;

TEST(Transactions, ReadsShareOneReadOnlyTransactionAndEditsWaitForTheLockTimeOut) {
  TempDatabase tdb;
  db::Connection c;
  tdb.Configure(c);
  // LockTimeout is handed to the engine as the edit transaction's wait, as the check of
  // lockTimeout 7 shows.
  c.SetParam("LockTimeout", "7");
  c.Open();
  const TransactionKind read = KindOfCurrent(c);
  EXPECT_EQ(read.readOnly, 1);
  EXPECT_EQ(read.isolation, kReadCommittedRecordVersion);
  // Two reads outside an edit report the same transaction id, so they share one read-only
  // transaction.
  EXPECT_EQ(KindOfCurrent(c).id, read.id) << "reads outside an edit share one transaction";

  db::Transaction edit;
  edit.SetConnection(&c);
  edit.StartTransaction();
  const TransactionKind written = KindOfCurrent(c);
  EXPECT_EQ(written.readOnly, 0);
  EXPECT_EQ(written.isolation, kReadCommittedRecordVersion);
  EXPECT_EQ(written.lockTimeout, 7);
  // Inside the edit every statement sees what other desks committed meanwhile.
  EXPECT_EQ(Select(c, "select count(*) from USUARIO")->Fields(0)->AsInteger(), 0);
  tdb.InsertUser(1, "OUTRA MESA", "outra@x.com");
  // The row another attachment committed mid-edit is seen at once, as read committed allows.
  EXPECT_EQ(Select(c, "select count(*) from USUARIO")->Fields(0)->AsInteger(), 1);
  edit.Commit();
  EXPECT_FALSE(c.InTransaction());

  // A change outside an edit commits in a transaction of its own.
  db::SqlQuery rename;
  rename.SetConnection(&c);
  rename.SQL << "update USUARIO set USU_NOME = 'RENOMEADA'";
  rename.ExecSQL();
  EXPECT_EQ(tdb.Scalar("select USU_NOME from USUARIO").toString(), "RENOMEADA");
  // The rename committed in a transaction of its own and left the shared read transaction in
  // place.
  EXPECT_EQ(KindOfCurrent(c).id, read.id);
}

TEST(Transactions, FailuresAreSaidInPortugueseBeforeTheDatabasesText) {
  TempDatabase tdb;
  tdb.InsertUser(1, "UM", "um@x.com");
  tdb.InsertUser(2, "DOIS", "dois@x.com");
  tdb.Exec("create table FILHO (ID integer, USU integer references USUARIO (USU_COD))");
  tdb.Exec("insert into FILHO values (1, 1)");
  db::Connection mine, theirs;
  for (db::Connection* c : {&mine, &theirs}) {
    tdb.Configure(*c);
    // A one-second lock wait keeps the locked-row case short.
    c->SetParam("LockTimeout", "1");
    c->Open();
  }
  // Builds an action that captures the connection by reference and the text by value, so it can be
  // run later by FailureOf.
  auto exec = [](db::Connection& c, const QString& sql) { return [&c, sql] { c.Execute(sql, {}); }; };
  db::Transaction holding;
  holding.SetConnection(&theirs);

  struct Case {
    const char* name;
    std::function<void()> action;
    const char* sentence;
    const char* databaseText;
  };
  const Case cases[] = {
      {"unique key", exec(mine, "update USUARIO set USU_EMAIL = 'um@x.com' where USU_COD = 2"),
       "Já existe um registro com este valor, que não pode se repetir.", "IDX_USUARIO_EMAIL"},
      {"foreign key", exec(mine, "delete from USUARIO where USU_COD = 1"),
       "O registro está ligado a registros de outra tabela.", "FOREIGN KEY"},
      {"row locked by another transaction",
       [&] {
         // theirs holds row 2, so mine's update waits out the lock timeout and fails. holding is
         // rolled back on both paths so that no case leaves it open.
         holding.StartTransaction();
         theirs.Execute("update USUARIO set USU_NOME = 'DELES' where USU_COD = 2", {});
         try {
           mine.Execute("update USUARIO set USU_NOME = 'MEU' where USU_COD = 2", {});
         } catch (...) {
           holding.Rollback();
           throw;
         }
         holding.Rollback();
       },
       "Outro usuário está alterando este registro ou acabou de alterá-lo.", "update conflicts"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString message = FailureOf(k.action);
    // Every message is a sentence, then a fixed prefix, then the engine's own text, which the next
    // check looks for.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(k.sentence) + " Mensagem do banco de dados: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(k.databaseText))) << message.toStdString();
  }
}

TEST(Transactions, AChangeThatWaitedForARowChangedMeanwhileIsAConflict) {
  TempDatabase tdb;
  tdb.InsertUser(1, "UM", "um@x.com");
  db::Connection mine, theirs, watcher;
  for (db::Connection* c : {&mine, &theirs, &watcher}) {
    tdb.Configure(*c);
    // A 60-second wait lets mine still be waiting when theirs commits, so the failure comes from
    // the committed change, not from the timeout.
    c->SetParam("LockTimeout", "60");
    c->Open();
  }
  db::Transaction holding;
  holding.SetConnection(&theirs);
  holding.StartTransaction();
  theirs.Execute("update USUARIO set USU_NOME = 'DELES' where USU_COD = 1", {});
  // Read before the thread starts; it picks out mine's statements in the monitoring table.
  const qint64 myAttachment =
      Select(mine, "select CURRENT_CONNECTION from RDB$DATABASE")->Fields(0)->AsLargeInt();

  QString message;
  std::atomic<bool> done = false;
  // The update blocks on the row held by theirs, so it runs on its own thread and FailureOf keeps
  // its message.
  std::thread waiting([&] {
    message = FailureOf([&] { mine.Execute("update USUARIO set USU_NOME = 'MEU' where USU_COD = 1", {}); });
    done = true;
  });
  // Commit theirs once my update is waiting for the row.
  bool waitingSeen = false;
  // Polls up to 200 times, 50 ms apart, until mine's statement shows as waiting or the thread has
  // already ended.
  for (int i = 0; i < 200 && !waitingSeen && !done; ++i) {
    db::Transaction fresh;  // the monitoring tables are read once per transaction
    fresh.SetConnection(&watcher);
    fresh.StartTransaction();
    waitingSeen =
        Select(watcher, "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = :A and MON$STATE = 1",
               {myAttachment})
            ->Fields(0)
            ->AsInteger() > 0;
    fresh.Commit();
    if (!waitingSeen) QThread::msleep(50);
  }
  EXPECT_TRUE(waitingSeen);
  // Committing releases the row. mine's waiting update then fails as a conflict, and the committed
  // name stays.
  holding.Commit();
  waiting.join();
  EXPECT_TRUE(message.startsWith(
      "Outro usuário está alterando este registro ou acabou de alterá-lo. Mensagem do banco de dados: "))
      << message.toStdString();
  EXPECT_TRUE(message.contains("update conflicts with concurrent update")) << message.toStdString();
  EXPECT_EQ(tdb.Scalar("select USU_NOME from USUARIO").toString(), "DELES");
}

}  // namespace
