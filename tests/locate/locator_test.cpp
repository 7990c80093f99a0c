#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "data/database.h"
#include "data/locate.h"
#include "platform/db/connection.h"
#include "support/tempdb.h"

namespace {

const data::LocateTarget kUsers{
    "USUARIO", "USU_COD", "USU_NOME", {"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_COD"}};

std::vector<int> Codes(const std::vector<QVariantList>& rows) {
  std::vector<int> codes;
  for (const QVariantList& r : rows) codes.push_back(r.at(0).toInt());
  return codes;
}

// How the search is carried out: each way must give the same matches.
enum class Way { FewMatches, ManyMatches, WithoutIndexes };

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
    };
    for (const User& u : users)
      db_.InsertUser(u.code, QString::fromUtf8(u.name), u.email, u.login ? QVariant(u.login) : QVariant());
    if (GetParam() == Way::WithoutIndexes)
      for (const char* index : {"IDX_USUARIO_NOME_LOC", "IDX_USUARIO_EMAIL_LOC", "IDX_USUARIO_LOGIN_LOC"})
        db_.Exec(QStringLiteral("DROP INDEX %1").arg(index));
    connection_ = db_.Connect();
    locator_ = std::make_unique<data::Locator>(connection_.get(), kUsers);
    // Every column counts as having many matches: read in name order through the index.
    if (GetParam() == Way::ManyMatches) locator_->SetDenseThreshold(0);
  }

  testsupport::TempDatabase db_;
  std::unique_ptr<db::Connection> connection_;
  std::unique_ptr<data::Locator> locator_;
};

TEST_P(LocatorTest, MatchesCodeAndPrefixesOrderedByNameThenCode) {
  const struct {
    const char* typed;
    std::vector<int> codes;
  } cases[] = {
      {"12", {12}},            // the code exactly; no name, e-mail or login starts with 12
      {"1", {5, 6, 1}},        // code 1, and names that start with 1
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
      {"", {}},                //
      {"   ", {}},             //
      {"99999999999", {}},     // digits beyond any code
  };
  for (const auto& c : cases)
    EXPECT_EQ(Codes(locator_->Find(QString::fromUtf8(c.typed))), c.codes) << c.typed;
  EXPECT_TRUE(locator_->Find(QString(data::Locator::kMaxText + 1, 'a')).empty());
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

TEST_P(LocatorTest, ShowsTheFirstFiftyOfManyMatchesByNameThenCode) {
  // 120 users stored from the highest code down: MARIA 0 for even codes, MARIA 1 for odd ones,
  // each with the login MARIA<code>.
  db_.Exec(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 219; BEGIN WHILE (I >= 100) DO BEGIN "
      "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL, USU_USUARIO) "
      "VALUES (:I, 'MARIA ' || MOD(:I, 2), 'm' || :I || '@orvo.com', 'USER', 'MARIA' || :I); I = I - 1; END "
      "END");
  std::vector<int> expected;
  for (int code = 100; code < 200; code += 2) expected.push_back(code);
  EXPECT_EQ(Codes(locator_->Find("maria")), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, LocatorTest,
                         ::testing::Values(Way::FewMatches, Way::ManyMatches, Way::WithoutIndexes));

// The plan of each statement, as the database makes it.
QString Plan(const QString& database, QString sql) {
  sql.replace(":TEXTO", "'jo'").replace(":CHAVE", "1");
  QProcess isql;
  isql.start("isql-fb", {"-q", "-ch", "UTF8", database});
  if (!isql.waitForStarted()) return "isql-fb did not start";
  isql.write(("SET PLANONLY ON;\n" + sql + ";\n").toUtf8());
  isql.closeWriteChannel();
  isql.waitForFinished();
  return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
}

TEST(LocatorPlan, EveryStatementReadsThroughTheSchemaIndexes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("planos.fdb");
  data::CreateDatabase({path, {}, {}, {}});
  const data::Locator locator(nullptr, kUsers);

  const QString probe = Plan(path, locator.ProbeSql());
  EXPECT_TRUE(probe.contains("USUARIO ORDER IDX_USUARIO_EMAIL_LOC")) << probe.toStdString();
  EXPECT_TRUE(probe.contains("USUARIO ORDER IDX_USUARIO_LOGIN_LOC")) << probe.toStdString();

  const QString few = Plan(path, locator.SearchSql({false, false}, true));
  EXPECT_TRUE(few.contains("USUARIO ORDER IDX_USUARIO_NOME_LOC,")) << few.toStdString();
  EXPECT_TRUE(few.contains("SORT (USUARIO INDEX (IDX_USUARIO_EMAIL_LOC))")) << few.toStdString();
  EXPECT_TRUE(few.contains("SORT (USUARIO INDEX (IDX_USUARIO_LOGIN_LOC))")) << few.toStdString();
  EXPECT_TRUE(few.contains("USUARIO INDEX (PK_USUARIO)")) << few.toStdString();

  const QString many = Plan(path, locator.SearchSql({true, true}, false));
  EXPECT_TRUE(many.contains(
      "USUARIO ORDER IDX_USUARIO_NOME_LOC INDEX (IDX_USUARIO_EMAIL_LOC, IDX_USUARIO_LOGIN_LOC)"))
      << many.toStdString();

  for (const QString& plan : {probe, few, many}) {
    EXPECT_FALSE(plan.contains("USUARIO NATURAL")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("error", Qt::CaseInsensitive)) << plan.toStdString();
  }
}

}  // namespace
