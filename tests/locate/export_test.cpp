/*
 * Tests the CSV export of locate results. CsvField and CsvRecord turn values into
 * semicolon-separated fields with dd/MM/yyyy dates and quoting. Texts that start like formulas get
 * an apostrophe. CsvExport runs a Locator search step by step into a file. The fixture fills a
 * temporary USUARIO table with awkward names and a password column, and ReadBack has Python's csv
 * module parse the result on its own. The checks cover the byte-order mark, the title row, the
 * absence of the password, that an interrupted export leaves neither a partial file nor an altered
 * old one, and that an uncreatable path throws orvo::Error.
 */
#include "data/export.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/error.h"
#include "support/tempdb.h"

namespace {

TEST(Csv, FieldsAsSpreadsheetsForBrazilReadThem) {
  const struct {
    QVariant value;
    const char* written;
  } cases[] = {
      {QVariant(), ""},
      {QString(), ""},
      {QStringLiteral("ANA"), "ANA"},
      {QStringLiteral("JOÃO D'ÁVILA"), "JOÃO D'ÁVILA"},
      {QStringLiteral("a;b"), "\"a;b\""},
      {QStringLiteral("diz \"oi\""), "\"diz \"\"oi\"\"\""},
      {QStringLiteral("linha\r\noutra"), "\"linha\r\noutra\""},
      {QStringLiteral("linha\noutra"), "\"linha\noutra\""},
      // Formula-like texts: quoted behind an apostrophe, so a spreadsheet shows them as text.
      {QStringLiteral("=1+1"), "\"'=1+1\""},
      {QStringLiteral("+55 11 5555"), "\"'+55 11 5555\""},
      {QStringLiteral("-2"), "\"'-2\""},
      {QStringLiteral("@SOMA(A1)"), "\"'@SOMA(A1)\""},
      {QStringLiteral("\t=1"), "\"'\t=1\""},
      {QStringLiteral("=HYPERLINK(\"x\";\"y\")"), "\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\""},
      {QStringLiteral("a=1"), "a=1"},  // only the first character counts
      // Numbers and dates are not formulas.
      {42, "42"},
      {-5, "-5"},
      {QDate(2020, 1, 2), "02/01/2020"},
      {QDate(1999, 12, 31), "31/12/1999"},
  };
  // An empty QVariant and a null QString both give an empty field. A field is quoted when it holds
  // ;, a quote or a line break, and inner quotes are doubled. A text whose first character is =,
  // +, -, @ or a tab is quoted behind an apostrophe, while the integer -5 stays bare.
  for (const auto& c : cases)
    EXPECT_EQ(data::CsvField(c.value), QString::fromUtf8(c.written)) << c.value.toString().toStdString();
  // Fields are joined with ; and each record ends with CRLF. The null QVariant becomes the empty
  // field between two semicolons.
  EXPECT_EQ(data::CsvRecord({1, QStringLiteral("a;b"), QVariant(), QDate(2020, 1, 2)}),
            QByteArray("1;\"a;b\";;02/01/2020\r\n"));
  EXPECT_EQ(data::kCsvBom, QByteArray("\xEF\xBB\xBF"));
}

// The users of the register as the window exports them: every field it shows, the password
// (which it hides) never.
const QStringList kExported = {"USU_COD",    "USU_NOME",   "USU_USUARIO", "USU_EMAIL",
                               "USU_PAINEL", "USU_DTCRIA", "USU_DTATU",   "USU_STATUS"};
// Matches kExported by position. Neither list names USU_SENHA.
const QStringList kTitles = {"Código", "Nome", "Usuário", "E-mail", "Painel", "Criação", "Última atualização",
                             "Status"};

// The last member is kExported, so the columns selected for the file leave out USU_SENHA.
data::LocateTarget Exported() {
  return {"USUARIO",
          "USU_COD",
          "USU_NOME",
          {"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_COD"},
          {"USUARIO_PALAVRA", "UPA_COD", "UPA_POS", "UPA_TEXTO", "UPA_NOME"},
          kExported};
}

// The records of a CSV file as Python's csv module reads them: a reader of its own, as a
// spreadsheet is.
QList<QStringList> ReadBack(const QString& path) {
  QProcess python;
  // utf-8-sig drops the byte-order mark, newline='' keeps quoted line breaks inside their field,
  // and strict=True makes badly quoted input raise an error instead of being guessed at.
  python.start("python3", {"-c",
                           "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                           "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True))))\n",
                           path});
  // A timeout or unparsable output yields no records, which is reported with Python's stderr,
  // since a valid export has at least the title row.
  if (!python.waitForFinished(60000)) return {};
  const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  QList<QStringList> records;
  for (const auto& row : rows) {
    QStringList fields;
    for (const auto& f : row.toArray()) fields << f.toString();
    records << fields;
  }
  if (records.isEmpty()) ADD_FAILURE() << python.readAllStandardError().toStdString();
  return records;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // User 1 has a quote and a semicolon in the name, a login that starts like a formula, and both
    // dates.
    db_.Exec(
        "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_USUARIO, USU_SENHA, USU_EMAIL, USU_PAINEL, USU_DTCRIA, "
        "USU_DTATU, USU_STATUS) VALUES (?, ?, ?, 'SEGREDO1', ?, 'ADMIN', DATE '2020-01-02', DATE "
        "'2021-12-31', "
        "'SIM')",
        {1, QStringLiteral("MARIA \"ZECA\"; DA SILVA"), QStringLiteral("=CMD|' /C calc'!A0"),
         "maria@orvo.com"});
    // User 2 has a line break in the name, a login starting with @, an e-mail starting with +, and
    // no dates.
    db_.Exec(
        "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_USUARIO, USU_SENHA, USU_EMAIL, USU_PAINEL, USU_STATUS) "
        "VALUES (?, ?, ?, 'SEGREDO2', ?, 'USER', 'NÃO')",
        {2, QStringLiteral("JOSÉ\nSILVA"), QStringLiteral("@JOSE"), "+jose@orvo.com"});
    db_.InsertUser(3, "-ANA SILVA", "ana@orvo.com", QVariant(), "USER");
    connection_ = db_.Connect();
    locator_ = std::make_unique<data::Locator>(connection_.get(), Exported());
    path_ = dir_.filePath("usuarios.csv");
  }
  // Runs an export to the end.
  qint64 Export(const QString& text) {
    // The 100-step cap keeps a Step that never returns false from hanging the test.
    data::CsvExport exportacao(*locator_, text, kTitles, path_, 2);
    for (int steps = 0; steps < 100 && exportacao.Step(); ++steps) {
    }
    // Counts data rows only; the title row is not included.
    return exportacao.Written();
  }
  QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files); }

  testsupport::TempDatabase db_;
  std::unique_ptr<db::Connection> connection_;
  std::unique_ptr<data::Locator> locator_;
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(ExportTest, WritesWhatMatchesAsASpreadsheetReadsItWithoutThePassword) {
  EXPECT_EQ(Export(""), 3);
  QFile f(path_);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(
      bytes.startsWith("\xEF\xBB\xBF"
                       "Código;Nome;Usuário;E-mail;Painel;Criação;Última atualização;Status\r\n"))
      << bytes.left(120).toStdString();
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  EXPECT_FALSE(bytes.contains("SEGREDO"));
  EXPECT_FALSE(bytes.contains("Senha"));

  const QList<QStringList> records = ReadBack(path_);
  // Rows follow USU_NOME order (-ANA, JOSÉ, MARIA), not the code. Empty strings stand for null
  // dates and the null login.
  const QList<QStringList> expected = {
      kTitles,
      {"3", "-ANA SILVA", "", "ana@orvo.com", "USER", "02/01/2020", "", "SIM"},
      {"2", "JOSÉ\nSILVA", "'@JOSE", "+jose@orvo.com", "USER", "", "", "NÃO"},
      {"1", "MARIA \"ZECA\"; DA SILVA", "'=CMD|' /C calc'!A0", "maria@orvo.com", "ADMIN", "02/01/2020",
       "31/12/2021", "SIM"},
  };
  // The names (by which they come) and the e-mail that looks like a formula are read as text.
  ASSERT_EQ(records.size(), expected.size());
  for (int r = 0; r < expected.size(); ++r) {
    QStringList want = expected[r];
    // The apostrophe that the export adds before the leading - and + is added to the expected list
    // here, so Python must read it back as part of the text.
    if (r == 1) want[1] = "'-ANA SILVA";
    if (r == 2) want[3] = "'+jose@orvo.com";
    EXPECT_EQ(records[r].join('|').toStdString(), want.join('|').toStdString()) << r;
  }
  // Only what matches: the word SILVA, by the name from that word on.
  EXPECT_EQ(Export("silva"), 3);
  EXPECT_EQ(ReadBack(path_).size(), 4);
  // Only JOSÉ starts with "jos". value(1).value(0) is the code in the first data row.
  EXPECT_EQ(Export("jos"), 1);
  EXPECT_EQ(ReadBack(path_).value(1).value(0), "2");
  EXPECT_EQ(Files(), QStringList{"usuarios.csv"});  // no temporary file left
}

TEST_F(ExportTest, ACancelledExportLeavesNoFileAndKeepsTheOldOne) {
  {
    // The first Step counts the matches and the second writes one user. Leaving the block destroys
    // the export before it finishes.
    data::CsvExport exportacao(*locator_, "", kTitles, path_, 1);
    ASSERT_TRUE(exportacao.Step());  // counted
    ASSERT_TRUE(exportacao.Step());  // one user written
    EXPECT_EQ(exportacao.Total(), 3);
    EXPECT_EQ(exportacao.Written(), 1);
  }  // cancelled
  // Not even a temporary file may remain.
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();

  QFile old(path_);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("planilha anterior");
  old.close();
  {
    data::CsvExport exportacao(*locator_, "", kTitles, path_, 1);
    exportacao.Step();
    exportacao.Step();
  }
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  // The interrupted export must not have touched the file already at that path.
  EXPECT_EQ(old.readAll(), QByteArray("planilha anterior"));
  EXPECT_EQ(Files(), QStringList{"usuarios.csv"});
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  try {
    // The constructor must throw because the folder is missing.
    data::CsvExport exportacao(*locator_, "", kTitles, dir_.filePath("nao/existe/usuarios.csv"));
    ADD_FAILURE() << "a file in a folder that does not exist was created";
  } catch (const orvo::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Não foi possível criar o arquivo")) << e.message().toStdString();
  }
  // The failed attempt must not create the folders or any file.
  EXPECT_TRUE(Files().isEmpty());
}

}  // namespace
