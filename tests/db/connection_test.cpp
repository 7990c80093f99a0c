/*
 * Tests of the database connection: how parameters are stored and dropped, the error text when
 * opening fails, a round trip of accented text through the embedded engine, and a connection to a
 * server the test step started. Each test builds its own db::Connection, with database files from
 * TempDatabase or from the loopback server's folder.
 */
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include "data/database.h"
#include "platform/db/sqlquery.h"
#include "platform/error.h"
#include "support/fbserver.h"
#include "support/tempdb.h"

namespace {

TEST(ConnectionParams, AnEmptyValueLeavesTheParameterOut) {
  db::Connection c;
  c.SetParam("Database", "/x/y.fdb");
  // An empty value removes the parameter instead of storing Password=, so Params lists only the
  // other two, in the order they were set.
  c.SetParam("Password", "");
  c.SetParam("User_Name", "SYSDBA");
  EXPECT_EQ(c.Params(), QStringList({"Database=/x/y.fdb", "User_Name=SYSDBA"}));
  // Names match regardless of case: user_name removes the User_Name set above.
  c.SetParam("user_name", "");
  EXPECT_EQ(c.Params(), QStringList({"Database=/x/y.fdb"}));
  c.ClearParams();
  EXPECT_TRUE(c.Params().isEmpty());
}

TEST(ConnectionParams, ConnectingFailsWithAMessageThatSaysWhy) {
  testsupport::TempDatabase tdb;
  struct Case {
    const char* name;
    QStringList params;
    const char* messagePart;
  };
  // Each case must throw orvo::Error whose message contains the given part, naming the driver, the
  // missing parameter, the file or the server, and must leave the connection closed.
  const Case cases[] = {
      {"driver other than FB", {"DriverID=XX", "Database=" + tdb.path()}, "XX"},
      {"no driver", {"Database=" + tdb.path()}, "DriverID"},
      {"no database", {"DriverID=FB"}, "Database"},
      {"missing file", {"DriverID=FB", "Database=" + tdb.dir() + "/nao-existe.fdb"}, "nao-existe.fdb"},
      {"not a database", {"DriverID=FB", "Database=" + QString(ORVO_TEST_SELF)}, "Não foi possível conectar"},
      {"unreachable server", {"DriverID=FB", "Database=/x.fdb", "Server=127.0.0.1/1"}, "127.0.0.1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::Connection conn;
    // section splits at the first equals sign, so everything after it stays in the value.
    for (const QString& p : c.params) conn.SetParam(p.section('=', 0, 0), p.section('=', 1));
    try {
      conn.Open();
      ADD_FAILURE() << "connected";
    } catch (const orvo::Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
    }
    EXPECT_FALSE(conn.Connected());
  }
}

TEST(ConnectionParams, TheEmbeddedEngineOpensTheFileAndTheCharacterSetCarriesAccents) {
  testsupport::TempDatabase tdb;
  db::Connection c;
  tdb.Configure(c);
  c.Open();
  ASSERT_TRUE(c.Connected());
  db::SqlQuery q;
  q.SetConnection(&c);
  q.SQL << "select cast(:Texto as varchar(20)) from RDB$DATABASE";
  // The parameter is found regardless of case, since :Texto in the SQL is bound through texto.
  q.ParamByName("texto").SetAsString(QStringLiteral("Ação ÇÃO"));
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsString(), QStringLiteral("Ação ÇÃO"));
  c.Close();
  EXPECT_FALSE(c.Connected());
}

TEST(ServerConnection, ConnectsToTheLoopbackServerAndRefusesAWrongPassword) {
  const testsupport::LoopbackServer loopback;
  if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  ASSERT_FALSE(loopback.password.isEmpty()) << "no SYSDBA password in the server's configuration";
  const QString &server = loopback.host, &password = loopback.password;
  const QString path = loopback.dir.filePath("servidor.fdb");
  data::CreateDatabase({path, server, "SYSDBA", password});

  db::Connection c;
  c.SetParam("Database", path);
  c.SetParam("DriverID", "FB");
  c.SetParam("User_Name", "SYSDBA");
  c.SetParam("Password", password);
  c.SetParam("CharacterSet", "UTF8");
  c.SetParam("Server", server);
  c.Open();
  ASSERT_TRUE(c.Connected());
  db::SqlQuery q;
  q.SetConnection(&c);
  q.SQL << "select count(*) from USUARIO";
  q.Open();
  // The database was created just above, so USUARIO has no rows.
  EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
  c.Close();

  // The same connection, reopened with a wrong password, must throw, and its message must not
  // repeat the password.
  c.SetParam("Password", password + "x");
  try {
    c.Open();
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const orvo::Error& e) {
    EXPECT_FALSE(e.message().contains(password)) << "the password must not appear in the message";
  }
}

}  // namespace
