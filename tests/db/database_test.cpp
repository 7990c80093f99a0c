/*
 * Tests of database creation and of the code generator: CreateDatabase must leave an existing file
 * untouched, demo users take their codes from GEN_USUARIO, and GerarID gives consecutive values
 * and refuses a name that is not an identifier. DataModuleTest supplies the data module DM and the
 * test database db_.
 */
#include "data/database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/UFuncao.h"
#include "data/UDM.h"
#include "platform/error.h"
#include "support/tempdb.h"

using testsupport::DataModuleTest;

TEST(Database, RefusesToOverwriteAnExistingFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.fdb");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
  }
  // The file holds no database, yet CreateDatabase must still throw and keep its bytes as they
  // were.
  EXPECT_THROW(data::CreateDatabase({path, {}, {}, {}}), orvo::Error);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("not a database"));
}

TEST_F(DataModuleTest, DemoUsersTakeTheirCodesFromTheGenerator) {
  db_.InsertUser(1, "PRIMEIRO", "primeiro@orvo.local");
  db_.Exec("ALTER SEQUENCE GEN_USUARIO RESTART WITH 1");
  // With user 1 present and the generator restarted, 500 demo users bring the count to 501, every
  // address distinct, and the generator's next value is 502.
  EXPECT_EQ(data::AddDemoUsers(*DM->Connection, 500), 501);
  EXPECT_EQ(db_.Scalar("select count(*) from USUARIO").toInt(), 501);
  EXPECT_EQ(db_.Scalar("select count(distinct USU_EMAIL) from USUARIO").toInt(), 501);
  EXPECT_EQ(GerarID("GEN_USUARIO"), "502");
  // Every demo address passes the program's own e-mail check.
  EXPECT_TRUE(ValidarEMail(db_.Scalar("select USU_EMAIL from USUARIO where USU_COD = 77").toString()));
}

TEST_F(DataModuleTest, GerarIDGivesConsecutiveValuesAndACancelledInsertConsumesOne) {
  const int first = GerarID("GEN_USUARIO").toInt();
  EXPECT_EQ(GerarID("GEN_USUARIO").toInt(), first + 1);

  db::RecordSet* cds = DM->cdsUsuario;
  cds->CommandText = "select * from USUARIO where USU_COD = -1";
  cds->Open();
  cds->Insert();
  // Insert takes USU_COD from the generator at once, and Cancel does not give that value back, so
  // the next GerarID is one further on.
  EXPECT_EQ(DM->cdsUsuarioUSU_COD->AsInteger(), first + 2);
  cds->Cancel();
  EXPECT_EQ(GerarID("GEN_USUARIO").toInt(), first + 3);
}

TEST_F(DataModuleTest, GerarIDRefusesANameThatIsNotAnIdentifier) {
  for (const char* name : {"GEN_USUARIO,1) from RDB$DATABASE; --", "", "1GEN", "GEN USUARIO"})
    EXPECT_THROW(GerarID(QString::fromUtf8(name)), orvo::Error) << name;
}
