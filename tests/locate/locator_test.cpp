#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "data/database.h"
#include "data/locate.h"
#include "platform/db/connection.h"
#include "support/tempdb.h"

namespace {

const data::LocateTarget kUsers{"USUARIO",
                                "USU_COD",
                                "USU_NOME",
                                {"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_COD"},
                                {"USUARIO_PALAVRA", "UPA_COD", "UPA_POS", "UPA_TEXTO", "UPA_NOME"},
                                {}};

std::vector<int> Codes(const std::vector<QVariantList>& rows) {
  std::vector<int> codes;
  for (const QVariantList& r : rows) codes.push_back(r.at(0).toInt());
  return codes;
}

// Every match, page after page.
std::vector<int> All(data::Locator& locator, const QString& text, int pageRows) {
  std::vector<int> codes;
  data::LocatePosition at;
  for (int pages = 0; pages < 1000; ++pages) {
    const data::LocatePage page = locator.Page(text, at, pageRows);
    for (int c : Codes(page.rows)) codes.push_back(c);
    if (page.end) break;
    at = page.next;
  }
  return codes;
}

// With the locate indexes of the schema, and without them (a database not brought up to date):
// each way must give the same matches.
enum class Way { WithIndexes, WithoutIndexes };

class LocatorTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    struct User {
      int code;
      const char* name;
      const char* email;
      const char* login;
    };
    const User users[] = {
        {12, "JOÃO D'ÁVILA", "joao.davila2@orvo.com", "JDAVILA2"},  // stored before its namesake
        {1, "JOÃO D'ÁVILA", "joao.davila@orvo.com", "JDAVILA"},
        {2, "JOAO BATISTA", "batista@orvo.com", "JOAOB"},
        {3, "ANA_MARIA", "ana@orvo.com", "ANAM"},
        {4, "ANAXMARIA", "anax@orvo.com", "ANAX"},
        {5, "100% CERTO", "cem@orvo.com", "CEM"},
        {6, "1000 CERTO", "mil@orvo.com", "MIL"},
        {7, "ÁLVARO", "alvaro@orvo.com", nullptr},
        {8, "ALVES", "zeca@orvo.com", "ALV"},
        {9, "MARIA DA SILVA", "maria@orvo.com", "MSILVA"},
        {10, "JOSÉ SILVA", "jose@orvo.com", "ZESILVA"},
        {11, "ANA SILVEIRA DOS SANTOS", "santos@orvo.com", "ASANTOS"},
        {13, "SILVANA COSTA", "costa@orvo.com", "SCOSTA"},
        {14, "PEDRO E PAULO", "pp@orvo.com", "PP"},
    };
    for (const User& u : users)
      db_.InsertUser(u.code, QString::fromUtf8(u.name), u.email, u.login ? QVariant(u.login) : QVariant());
    if (GetParam() == Way::WithoutIndexes)
      for (const char* index : {"IDX_USUARIO_NOME_LOC", "IDX_USUARIO_EMAIL_LOC", "IDX_USUARIO_LOGIN_LOC",
                                "IDX_USUARIO_PALAVRA_LOC"})
        db_.Exec(QStringLiteral("DROP INDEX %1").arg(index));
    connection_ = db_.Connect();
    locator_ = std::make_unique<data::Locator>(connection_.get(), kUsers);
  }

  testsupport::TempDatabase db_;
  std::unique_ptr<db::Connection> connection_;
  std::unique_ptr<data::Locator> locator_;
};

TEST_P(LocatorTest, FindsByCodeNameWordEmailAndLoginInThatOrder) {
  const struct {
    const char* typed;
    std::vector<int> codes;
  } cases[] = {
      {"12", {12}},            // the code exactly; nothing else starts with 12
      {"1", {1, 5, 6}},        // code 1 first, then the names that start with 1
      {"joao", {2, 1, 12}},    // names without regard to accents; equal names by code
      {"JOÃO d'á", {1, 12}},   // a quote, case and accents
      {"álv", {7, 8}},         // ÁLVARO before ALVES: accents do not push a name to the end
      {"zeca", {8}},           // e-mail only
      {"JDAV", {1, 12}},       // login only
      {"joao.davila2", {12}},  // e-mail, longer than the name's match
      {"ana_", {3}},           // _ is a character, not a wildcard
      {"100%", {5}},           // so is %
      {"%", {}},               //
      {"'", {}},               //
      {"  alves", {8}},        // leading blanks ignored
      {"xyz", {}},             // no match
      {"99999999999", {}},     // digits beyond any code
      // A word inside the name: the names that begin with the text first, then those with a
      // later word that does, by the name from that word on, then by name.
      {"silva", {13, 10, 9}},     // SILVANA COSTA; JOSÉ SILVA and MARIA DA SILVA by name
      {"silv", {13, 10, 9, 11}},  // ... then SILVEIRA DOS SANTOS
      {"SÍLVA", {13, 10, 9}},     // accents and case of the typing do not matter
      {"santos", {11}},           // the last word
      {"avila", {1, 12}},         // the word after an apostrophe: D'ÁVILA
      {"d'avila", {1, 12}},       // ... and the word with it
      // The connecting words are words like the others: typing them finds what follows them.
      {"da silva", {9}},
      {"dos santos", {11}},
      {"e paulo", {14}},
      {"da", {9}},
      {"e", {14}},
      {"maria", {9}},            // MARIA DA SILVA, once, although its e-mail also begins with maria
      {"silva  ", {13, 10, 9}},  // blanks at the end are not searched for
  };
  for (const auto& c : cases)
    EXPECT_EQ(All(*locator_, QString::fromUtf8(c.typed), data::Locator::kPageRows), c.codes) << c.typed;
  EXPECT_TRUE(locator_->Find(QString(data::Locator::kMaxText + 1, 'a')).empty());
}

TEST_P(LocatorTest, AnEmptyEntryListsEveryUserByName) {
  const std::vector<int> byName = {5, 6, 7, 8, 11, 3, 4, 2, 1, 12, 10, 9, 14, 13};
  EXPECT_EQ(All(*locator_, "", 50), byName);
  EXPECT_EQ(All(*locator_, "   ", 3), byName);
  EXPECT_EQ(locator_->Count("", 100), 14);
}

TEST_P(LocatorTest, RowsCarryCodeNameEmailAndLogin) {
  EXPECT_EQ(locator_->Columns(), QStringList({"USU_COD", "USU_NOME", "USU_EMAIL", "USU_USUARIO"}));
  const std::vector<QVariantList> rows = locator_->Find("álvaro");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(0).toInt(), 7);
  EXPECT_EQ(rows[0].at(1).toString(), QStringLiteral("ÁLVARO"));
  EXPECT_EQ(rows[0].at(2).toString(), "alvaro@orvo.com");
  EXPECT_TRUE(rows[0].at(3).isNull());
}

TEST_P(LocatorTest, PagesFollowTheLastRowShownWhileOthersAddAndDelete) {
  // 120 users stored from the highest code down: MÁRIA 0 for even codes, MÁRIA 1 for odd ones,
  // and, for every third code, ANA MÁRIA (a word match) instead. The pages end on accented keys.
  db_.Exec(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 219; BEGIN WHILE (I >= 100) DO BEGIN "
      "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL, USU_USUARIO) "
      "VALUES (:I, IIF(MOD(:I, 3) = 0, 'ANA MÁRIA', 'MÁRIA ' || MOD(:I, 2)), 'm' || :I || '@orvo.com', "
      "'USER', "
      "'MARIA' || :I); I = I - 1; END END");
  // MARIA 0, MARIA 1, MARIA DA SILVA, and the words: ANA MARIA.
  std::vector<int> expected;
  for (int parity : {0, 1})
    for (int code = 100; code < 220; ++code)
      if (code % 3 != 0 && code % 2 == parity) expected.push_back(code);
  expected.push_back(9);
  for (int code = 102; code < 220; code += 3) expected.push_back(code);
  ASSERT_EQ(All(*locator_, "maria", 50), expected);
  ASSERT_EQ(locator_->Count("maria", 1000), qint64(expected.size()));

  // The first page, then another desk adds and deletes users before the next.
  const data::LocatePage first = locator_->Page("maria", {}, 50);
  ASSERT_EQ(Codes(first.rows), std::vector<int>(expected.begin(), expected.begin() + 50));
  ASSERT_FALSE(first.end);
  const auto other = db_.Connect();
  other->Execute("DELETE FROM USUARIO WHERE USU_COD IN (?, ?, ?)",
                 {expected[10], expected[50], expected[51]});
  // Two that sort before the last row shown, one after it, one among the words.
  for (const auto& [code, name] : std::vector<std::pair<int, QString>>{
           {300, "MÁRIA 0"}, {301, "MARIA 1"}, {50, "MARIA 0"}, {302, "BIA MARIA"}})
    other->Execute("INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) VALUES (?, ?, ?, 'USER')",
                   {code, name, QStringLiteral("a%1@orvo.com").arg(code)});
  // The next pages go on after the last row shown: nothing shown twice, nothing skipped but what
  // was deleted, and what was added after that row is there in its place.
  std::vector<int> rest;
  data::LocatePosition at = first.next;
  for (bool end = false; !end;) {
    const data::LocatePage page = locator_->Page("maria", at, 50);
    for (int c : Codes(page.rows)) rest.push_back(c);
    end = page.end;
    at = page.next;
  }
  // The first page ended among the MARIA 1: MARIA 0 300 and 50 sort before its last row.
  std::vector<int> after(expected.begin() + 52, expected.end());
  after.insert(std::find(after.begin(), after.end(), 217) + 1, 301);  // the last MARIA 1
  after.push_back(302);                                               // BIA MARIA after ANA MARIA
  EXPECT_EQ(rest, after);
}

INSTANTIATE_TEST_SUITE_P(Ways, LocatorTest, ::testing::Values(Way::WithIndexes, Way::WithoutIndexes));

// A database that the upgrade has not given the words yet: the other sources work as before.
TEST(LocatorWithoutWords, FindsByTheOtherSources) {
  testsupport::TempDatabase db;
  db.Exec("DROP TRIGGER TG_USUARIO_PALAVRAS");
  db.Exec("DROP TABLE USUARIO_PALAVRA");
  db.InsertUser(1, "MARIA DA SILVA", "maria@orvo.com", "MSILVA");
  db.InsertUser(2, "SILVANA", "silvana@orvo.com");
  const auto c = db.Connect();
  data::Locator locator(c.get(), kUsers);
  EXPECT_FALSE(locator.SearchesWords());
  EXPECT_EQ(Codes(locator.Find("silva")), std::vector<int>({2}));
  EXPECT_EQ(Codes(locator.Find("msil")), std::vector<int>({1}));
  EXPECT_EQ(locator.Count("silva", 10), 1);
}

// A table of the operator's whose caption may be empty: the empty entry lists those records too,
// after the others, by key.
TEST(LocatorEverything, ListsRecordsWithoutACaptionLast) {
  testsupport::TempDatabase db;
  db.Exec("CREATE TABLE CLIENTE (CLI_COD INTEGER NOT NULL PRIMARY KEY, CLI_NOME VARCHAR(40))");
  for (const auto& [code, name] : std::vector<std::pair<int, QVariant>>{
           {1, "BIA"}, {2, QVariant()}, {3, "ANA"}, {4, QVariant()}, {5, "CAIO"}})
    db.Exec("INSERT INTO CLIENTE (CLI_COD, CLI_NOME) VALUES (?, ?)", {code, name});
  const auto c = db.Connect();
  data::Locator locator(c.get(), {"CLIENTE", "CLI_COD", "CLI_NOME", {"CLI_NOME", "CLI_COD"}, {}, {}});
  EXPECT_EQ(All(locator, "", 2), std::vector<int>({3, 1, 5, 2, 4}));
  EXPECT_EQ(locator.Count("", 100), 5);
  EXPECT_EQ(All(locator, "a", 2), std::vector<int>({3}));
  EXPECT_EQ(All(locator, "2", 2), std::vector<int>({2}));
}

// The count stops at its bound (the dialog's is 10,001; here 1,001 on a tenth of the users), and
// counts each record once, whichever sources find it.
TEST(LocatorCount, ExactUpToTheBoundAndDistinct) {
  testsupport::TempDatabase db;
  // 1,000 users: 400 whose name begins with COUNT, 400 with it as a later word (two words of it
  // for half of them), 199 with only their login, and one with it in name, e-mail and login.
  db.Exec(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1000) DO BEGIN "
      "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL, USU_USUARIO) VALUES (:I, "
      "CASE WHEN :I <= 400 THEN 'COUNT ' || :I WHEN :I <= 600 THEN 'ANA COUNT ' || :I "
      "WHEN :I <= 800 THEN 'ANA COUNT COUNTESS ' || :I WHEN :I < 1000 THEN 'BIA ' || :I ELSE 'COUNT X' END, "
      "IIF(:I = 1000, 'count@orvo.com', 'u' || :I || '@orvo.com'), 'USER', IIF(:I > 800, 'COUNT' || :I, "
      "NULL)); "
      "I = I + 1; END END");
  const auto c = db.Connect();
  data::Locator locator(c.get(), kUsers);
  EXPECT_EQ(locator.Count("count", 1001), 1000);
  EXPECT_EQ(locator.Count("count", 500), 500);
  EXPECT_EQ(locator.Count("countess", 1001), 200);
  EXPECT_EQ(locator.Count("nobody", 1001), 0);
  db.InsertUser(1001, "ZECA", "count.zeca@orvo.com");
  EXPECT_EQ(locator.Count("count", 1001), 1001);

  // Counted on from where it stopped, in steps, it reaches the whole.
  qint64 total = 0;
  data::LocatePosition at;
  for (int steps = 0; steps < 100; ++steps) {
    const qint64 n = locator.Count("count", 300, at, &at);
    total += n;
    if (n < 300) break;
  }
  EXPECT_EQ(total, 1001);
}

// The plan of a statement, as the database makes it.
QString Plan(const QString& database, QString sql) {
  sql.replace(":TEXTO", "'jo'")
      .replace(":ATE", "'jo' || CAST(x'EFBFBF' AS VARCHAR(1) CHARACTER SET UTF8)")
      .replace(":CHAVE", "1")
      .replace(":N", "50")
      .replace(":DEPOIS", "'x'");
  QProcess isql;
  isql.start("isql-fb", {"-q", "-ch", "UTF8", database});
  if (!isql.waitForStarted()) return "isql-fb did not start";
  isql.write(("SET PLANONLY ON;\n" + sql + ";\n").toUtf8());
  isql.closeWriteChannel();
  isql.waitForFinished();
  return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
}

TEST(LocatorPlan, EverySourceIsReadInTheOrderOfItsIndex) {
  QTemporaryDir dir;
  const QString path = dir.filePath("planos.fdb");
  data::CreateDatabase({path, {}, {}, {}});
  db::Connection c;
  data::OpenDatabase(c, {path, {}, {}, {}});
  data::Locator locator(&c, kUsers);
  // Digits: every source, the code first.
  const QStringList statements = locator.PageStatements("12");
  const QString everything = locator.PageStatements("").first();
  c.Close();  // isql-fb opens the file next
  const QStringList read = {"PLAN (U INDEX (PK_USUARIO))", "PLAN (U ORDER IDX_USUARIO_NOME_LOC)",
                            "PLAN JOIN (P ORDER IDX_USUARIO_PALAVRA_LOC, U INDEX (PK_USUARIO))",
                            "PLAN (U ORDER IDX_USUARIO_EMAIL_LOC)", "PLAN (U ORDER IDX_USUARIO_LOGIN_LOC)"};
  ASSERT_EQ(statements.size(), read.size());
  for (int i = 0; i < read.size(); ++i) {
    const QString plan = Plan(path, statements[i]);
    EXPECT_TRUE(plan.contains(read[i])) << plan.toStdString();
    // The tests of the earlier sources look the words up by the user's code.
    EXPECT_FALSE(plan.contains("NATURAL")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("Q INDEX (IDX_USUARIO_PALAVRA_LOC")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("error", Qt::CaseInsensitive)) << plan.toStdString();
  }
  // Everything: by name.
  EXPECT_TRUE(Plan(path, everything).contains("PLAN (U ORDER IDX_USUARIO_NOME_LOC)"));
}

}  // namespace
