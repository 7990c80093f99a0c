/*
 * Runs the schema upgrade tool as a child process against Firebird databases built in the layout
 * of early releases, and checks what each run prints and leaves behind. CreateOriginal writes the
 * starting users table and rows. Upgrade runs the tool and captures its exit status and both
 * output streams. Added pulls the object lines out of stdout, and Read snapshots columns, rows,
 * index names and word rows so a test can compare before and after. Expected listings are
 * concatenated from kUserIndexes, kWordObjects and kEventObjects in the order the tool prints
 * them, so every comparison depends on that order.
 */
#include "data/upgrade.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "data/database.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"
#include "support/fbserver.h"

namespace {

// The indexes the upgrade gives the users table, in report order; AllIndexes and kEverything are
// both built from this list, so changing it changes the expectations of every test.
const QStringList kUserIndexes = {"IDX_USUARIO_COD_DESC", "IDX_USUARIO_EMAIL", "IDX_USUARIO_NOME_LOC",
                                  "IDX_USUARIO_EMAIL_LOC", "IDX_USUARIO_LOGIN_LOC"};
// What the word search adds, in schema order, as the tool names it.
const QStringList kWordObjects = {"Tabela criada: USUARIO_PALAVRA", "Índice criado: IDX_USUARIO_PALAVRA_COD",
                                  "Procedimento criado: USUARIO_PALAVRAS",
                                  "Gatilho criado: TG_USUARIO_PALAVRAS",
                                  "Índice criado: IDX_USUARIO_PALAVRA_LOC"};

// Turns index names into the lines the tool prints on creating them, e.g. {"A"} gives {"Índice
// criado: A"}; used for the full list and for the subset a partial run creates.
QStringList Made(const QStringList& indexes) {
  QStringList lines;
  for (const QString& index : indexes) lines << "Índice criado: " + index;
  return lines;
}
// What tells the desks of each other's changes.
const QStringList kEventObjects = {"Gatilho criado: TG_USUARIO_EVENTOS"};
// The whole listing for a database that has only the original table: user indexes, then word
// objects, then the event trigger. Added keeps stdout order and QStringList equality is
// order-sensitive, so this concatenation must follow the tool's order.
const QStringList kEverything = Made(kUserIndexes) + kWordObjects + kEventObjects;

// status stays -1 unless the tool exits normally, so a test expecting 0 or 1 fails on a timeout or
// crash instead of reading an unset code.
struct ToolRun {
  int status = -1;
  QString out, err;
};

// The tool as an administrator runs it.
ToolRun Upgrade(const QString& database,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess tool;
  tool.setProcessEnvironment(env);
  // The tool's path is a compile-time definition; the database argument is either a local path or
  // host:path.
  tool.start(ORVO_INITDB, {"--upgrade", database});
  ToolRun run;
  // The wait is two minutes. On timeout the child is killed and reaped, so it cannot outlive the
  // test and keep the file open, and a run with status -1 and no output is returned.
  if (!tool.waitForFinished(120000)) {
    tool.kill();
    tool.waitForFinished();
    return run;
  }
  // exitCode is meaningful only after a normal exit, so a crash is folded into -1 as well.
  run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.out = QString::fromUtf8(tool.readAllStandardOutput());
  run.err = QString::fromUtf8(tool.readAllStandardError());
  return run;
}

// The objects the run made, as "Índice criado: NAME" lines.
QStringList Added(const ToolRun& run) {
  QStringList lines;
  // Only whole lines of the form "Kind verb: NAME" for the four object kinds count. The \w+ verb
  // accepts both created and remade forms, while summaries, progress lines and stderr never match.
  // MultilineOption lets ^ and $ anchor at each line of the full output.
  static const QRegularExpression line("^((?:Índice|Tabela|Procedimento|Gatilho) \\w+: \\w+)$",
                                       QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(run.out); it.hasNext();) lines << it.next().captured(1);
  return lines;
}

// Without a server the file is opened locally and no user name or password is set; only a server
// connection gets SYSDBA and the given password.
void Configure(db::Connection& c, const QString& path, const QString& server = {},
               const QString& password = {}) {
  c.SetParam("Database", path);
  c.SetParam("DriverID", "FB");
  c.SetParam("CharacterSet", "UTF8");
  c.SetParam("Server", server);
  if (!server.isEmpty()) {
    c.SetParam("User_Name", "SYSDBA");
    c.SetParam("Password", password);
  }
}

void Exec(db::Connection& c, const QString& sql) {
  db::SqlQuery q;
  q.SetConnection(&c);
  q.SQL << sql;
  q.ExecSQL();
}

// Every row of a statement, one text per row.
QStringList Rows(db::Connection& c, const QString& sql) {
  db::SqlQuery q;
  q.SetConnection(&c);
  q.SQL << sql;
  q.Open();
  QStringList rows;
  for (int r = 0; r < q.RecordCount(); ++r) {
    QStringList values;
    for (int f = 0; f < q.FieldCount(); ++f) values << q.RowValue(r, f).toString();
    rows << values.join('|');
  }
  return rows;
}

QStringList Tables(db::Connection& c) {
  // Only user relations (system flag 0) are listed. The names are trimmed because Firebird pads
  // system-table names with blanks, and they are sorted by name.
  return Rows(c, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1");
}

// A database as the first versions made it: the users table with its primary key (or, as other
// programs made it, without one), and users, two of them (codes 3 and 7) sharing an e-mail
// address when asked; its names in `charset`.
void CreateOriginal(const QString& path, bool sharedEmail, const QString& server = {},
                    const QString& password = {}, const QString& charset = "UTF8", bool primaryKey = true) {
  // The file is created with a user name only when a server is given.
  data::CreateDatabaseFile({path, server, server.isEmpty() ? QString() : "SYSDBA", password});
  db::Connection c;
  Configure(c, path, server, password);
  c.Open();
  // Built with plain SQL, so the table has none of the indexes, word table or triggers the upgrade
  // adds. charset decides the name column's character set, and primaryKey decides whether
  // PK_USUARIO exists.
  Exec(c, "CREATE TABLE USUARIO (USU_COD INTEGER NOT NULL, USU_NOME VARCHAR(150) CHARACTER SET " + charset +
              " NOT NULL, USU_USUARIO VARCHAR(30), USU_SENHA VARCHAR(10), USU_EMAIL VARCHAR(100) NOT NULL, "
              "USU_PAINEL VARCHAR(30) NOT NULL, USU_DTCRIA DATE, USU_DTATU DATE, USU_STATUS VARCHAR(10)" +
              QString(primaryKey ? ", CONSTRAINT PK_USUARIO PRIMARY KEY (USU_COD))" : ")"));
  Exec(c, "CREATE SEQUENCE GEN_USUARIO");
  // Users 1 and 3 have names with a later word, giving the words in kWordsOfOriginal; the one-word
  // names of 7 and 9 give none.
  const char* users[] = {"1, 'JOÃO D''ÁVILA', 'JDAVILA', 'joao@orvo.com'",
                         "3, 'ANA LUZ', 'ANA', 'ana@orvo.com'", "7, 'BIA', NULL, 'bia@orvo.com'",
                         "9, 'CAIO', 'CAIO', 'caio@orvo.com'"};
  for (const char* u : users)
    Exec(c, QStringLiteral("INSERT INTO USUARIO (USU_COD, USU_NOME, USU_USUARIO, USU_EMAIL, USU_PAINEL, "
                           "USU_DTCRIA, USU_STATUS) VALUES (%1, 'USER', DATE '2020-01-02', 'SIM')")
                .arg(QString::fromUtf8(u)));
  // Codes 3 and 7 then share an address, which is the case in which the later tests expect the
  // e-mail index not to be created.
  if (sharedEmail) Exec(c, "UPDATE USUARIO SET USU_EMAIL = 'ana@orvo.com' WHERE USU_COD = 7");
}

// The users table's columns and rows, the database's indexes (those switched off marked so), and
// the words of the names.
struct Contents {
  // Every list holds the text from Rows. An inactive index carries " (inativo)", so it never
  // equals its entry in AllIndexes.
  QStringList columns, rows, indexes, words;
};
// Opens a fresh local connection each time, so it sees only what runs have committed. words is
// empty when the word table is absent.
Contents Read(const QString& path) {
  db::Connection c;
  Configure(c, path);
  c.Open();
  // Columns are compared by name, position and domain, so a changed column type would also show
  // up.
  return {Rows(c,
               "SELECT TRIM(RDB$FIELD_NAME), RDB$FIELD_POSITION, RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS "
               "WHERE RDB$RELATION_NAME = 'USUARIO' ORDER BY RDB$FIELD_POSITION"),
          Rows(c, "SELECT * FROM USUARIO ORDER BY USU_COD"),
          Rows(c,
               "SELECT TRIM(TRIM(RDB$INDEX_NAME) || IIF(RDB$INDEX_INACTIVE = 1, ' (inativo)', '')) FROM "
               "RDB$INDICES "
               "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
          Tables(c).contains("USUARIO_PALAVRA")
              ? Rows(c, "SELECT UPA_COD, UPA_TEXTO FROM USUARIO_PALAVRA ORDER BY UPA_COD, UPA_TEXTO")
              : QStringList()};
}

// For each later word of a name, the rest of the name from that word on, with the user's code. The
// word after an apostrophe counts too, so D'ÁVILA yields both D'ÁVILA and ÁVILA.
const QStringList kWordsOfOriginal = {"1|D'ÁVILA", "1|ÁVILA", "3|LUZ"};

// The sorted index names a full upgrade leaves: the user indexes, the primary key and the two
// word-table indexes.
QStringList AllIndexes() {
  QStringList all =
      kUserIndexes + QStringList{"PK_USUARIO", "IDX_USUARIO_PALAVRA_COD", "IDX_USUARIO_PALAVRA_LOC"};
  all.sort();
  return all;
}

TEST(Upgrade, AddsWhatTheSchemaHasOnceFillsTheWordsAndTouchesNoData) {
  QTemporaryDir dir;
  const QString path = dir.filePath("antigo.fdb");
  CreateOriginal(path, false);
  const Contents before = Read(path);

  const ToolRun first = Upgrade(path);
  EXPECT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_EQ(Added(first), kEverything) << first.out.toStdString();
  // 4 of 4: the fill covers every user row, including those whose names give no words.
  EXPECT_TRUE(first.out.contains("Preenchendo USUARIO_PALAVRA: 4 de 4 usuários (100%)"))
      << first.out.toStdString();
  const Contents after = Read(path);
  EXPECT_EQ(after.columns, before.columns);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.indexes, AllIndexes());
  EXPECT_EQ(after.words, kWordsOfOriginal);

  // A repeat run must create nothing, must not add the words a second time, and must still exit 0.
  const ToolRun second = Upgrade(path);
  EXPECT_EQ(second.status, 0) << second.err.toStdString();
  EXPECT_TRUE(Added(second).isEmpty()) << second.out.toStdString();
  EXPECT_TRUE(second.out.contains("Nada a criar")) << second.out.toStdString();
  EXPECT_EQ(Read(path).words, kWordsOfOriginal);

  // From now on the trigger keeps the words, whoever saves.
  {
    db::Connection c;
    Configure(c, path);
    c.Open();
    // Changes made after the upgrade reach the word table only through its trigger. User 7 gains
    // COSTA and DA COSTA, user 1's words go away, and user 3 keeps LUZ.
    Exec(c, "UPDATE USUARIO SET USU_NOME = 'BIA DA COSTA' WHERE USU_COD = 7");
    Exec(c, "DELETE FROM USUARIO WHERE USU_COD = 1");
  }
  EXPECT_EQ(Read(path).words, QStringList({"3|LUZ", "7|COSTA", "7|DA COSTA"}));
}

// A database that an earlier version of the schema brought up to date, with the e-mail and login
// indexes keyed without the code; and one whose upgrade was stopped while it filled the words.
TEST(Upgrade, RemakesChangedIndexesAndFinishesAStoppedFill) {
  QTemporaryDir dir;
  const QString path = dir.filePath("anterior.fdb");
  CreateOriginal(path, false);
  {
    db::Connection c;
    Configure(c, path);
    c.Open();
    // Both names already exist with an older definition. The run must report them as remade and
    // create everything else as it would on a fresh database.
    Exec(c, "CREATE INDEX IDX_USUARIO_EMAIL_LOC ON USUARIO COMPUTED BY (USU_EMAIL COLLATE UNICODE_CI_AI)");
    Exec(c, "CREATE INDEX IDX_USUARIO_LOGIN_LOC ON USUARIO COMPUTED BY (USU_USUARIO COLLATE UNICODE_CI_AI)");
  }
  const ToolRun run = Upgrade(path);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  // The remade lines come after the created user indexes and before the word objects, following
  // kUserIndexes order.
  const QStringList remade =
      Made({"IDX_USUARIO_COD_DESC", "IDX_USUARIO_EMAIL", "IDX_USUARIO_NOME_LOC"}) +
      QStringList{"Índice refeito: IDX_USUARIO_EMAIL_LOC", "Índice refeito: IDX_USUARIO_LOGIN_LOC"} +
      kWordObjects + kEventObjects;
  EXPECT_EQ(Added(run), remade) << run.out.toStdString();

  // Stopped after the table was made and its index switched off, before all words were in.
  {
    db::Connection c;
    Configure(c, path);
    c.Open();
    // Leaves the word index inactive and user 1's words missing. The next run must refill and
    // reactivate it, or Read would list the index as "(inativo)" and the words would differ.
    Exec(c, "ALTER INDEX IDX_USUARIO_PALAVRA_LOC INACTIVE");
    Exec(c, "DELETE FROM USUARIO_PALAVRA WHERE UPA_COD = 1");
  }
  const ToolRun again = Upgrade(path);
  EXPECT_EQ(again.status, 0) << again.err.toStdString();
  // The fill goes over all four users again, not only the one whose words are missing.
  EXPECT_TRUE(again.out.contains("Preenchendo USUARIO_PALAVRA: 4 de 4 usuários")) << again.out.toStdString();
  const Contents after = Read(path);
  EXPECT_EQ(after.words, kWordsOfOriginal);
  EXPECT_EQ(after.indexes, AllIndexes());
}

TEST(Upgrade, ListsTheUsersThatShareAnEmailAndStillAddsTheRest) {
  QTemporaryDir dir;
  const QString path = dir.filePath("repetido.fdb");
  CreateOriginal(path, true);
  const Contents before = Read(path);

  const ToolRun run = Upgrade(path);
  // The run fails overall even though every other object is created.
  EXPECT_NE(run.status, 0);
  QStringList others = kEverything;
  others.removeAll("Índice criado: IDX_USUARIO_EMAIL");
  EXPECT_EQ(Added(run), others) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains("IDX_USUARIO_EMAIL")) << run.err.toStdString();
  // The codes sharing the address come on one line, comma-separated and ending in a newline.
  EXPECT_TRUE(run.err.contains("USU_COD 3, 7\n")) << run.err.toStdString();
  const Contents after = Read(path);
  // The rows are unchanged: the tool reports the duplicates and does not alter data to make the
  // index fit.
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_FALSE(after.indexes.contains("IDX_USUARIO_EMAIL"));

  // Once the operator has given one of them another address, the next run adds the last index.
  {
    db::Connection c;
    Configure(c, path);
    c.Open();
    // Once 7 has its own address back, the next run adds exactly the one index that failed before.
    Exec(c, "UPDATE USUARIO SET USU_EMAIL = 'bia@orvo.com' WHERE USU_COD = 7");
  }
  const ToolRun again = Upgrade(path);
  EXPECT_EQ(again.status, 0) << again.err.toStdString();
  EXPECT_EQ(Added(again), QStringList{"Índice criado: IDX_USUARIO_EMAIL"});
}

// Names kept without a character set cannot be copied into the words: the word search is left
// out, with the reason, so that its trigger never refuses a save.
TEST(Upgrade, LeavesTheWordsOutWhenNamesHaveNoCharacterSet) {
  QTemporaryDir dir;
  const QString path = dir.filePath("none.fdb");
  CreateOriginal(path, false, {}, {}, "NONE");
  const ToolRun run = Upgrade(path);
  EXPECT_NE(run.status, 0);
  // All five word objects are named together in one message, in schema order, rather than failing
  // one by one.
  EXPECT_TRUE(
      run.err.contains("USUARIO_PALAVRA, IDX_USUARIO_PALAVRA_COD, USUARIO_PALAVRAS, TG_USUARIO_PALAVRAS, "
                       "IDX_USUARIO_PALAVRA_LOC não foram criados"))
      << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("NONE")) << run.err.toStdString();
  for (const QString& object : kWordObjects)
    EXPECT_FALSE(Added(run).contains(object)) << object.toStdString();
  db::Connection c;
  Configure(c, path);
  c.Open();
  EXPECT_FALSE(Tables(c).contains("USUARIO_PALAVRA"));
  // With no word trigger present, saving a name must go through.
  Exec(c, "UPDATE USUARIO SET USU_NOME = 'MARIA' WHERE USU_COD = 1");
}

TEST(Upgrade, WithoutAPrimaryKeyTheCodesAreListedAndEveryRunEndsWithASummary) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sem_chave.fdb");
  CreateOriginal(path, true, {}, {}, "UTF8", false);
  QStringList others = kEverything;
  others.removeAll("Índice criado: IDX_USUARIO_EMAIL");
  const QString shared = "Índice IDX_USUARIO_EMAIL não foi criado: registros de USUARIO repetem o valor de "
                         "USU_EMAIL:\n  USU_COD 3, 7\n";

  // The users table was there; everything else of the schema but the e-mail index is made.
  const ToolRun first = Upgrade(path);
  // Status is exactly 1 for an upgrade that is only partly done.
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(Added(first), others) << first.out.toStdString();
  EXPECT_TRUE(first.err.contains(shared)) << first.err.toStdString();
  // Counts on the first run: every object in others created, one already present (the users
  // table), and the e-mail index not created.
  EXPECT_TRUE(first.out.contains(
      QString("Resumo: %1 objeto(s) criado(s), 1 já existia(m), 1 não criado(s).\n").arg(others.size())))
      << first.out.toStdString();

  const ToolRun second = Upgrade(path);
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(Added(second).isEmpty());
  EXPECT_TRUE(second.err.contains(shared)) << second.err.toStdString();
  // On the second run nothing is created. Everything made before plus the table already exists,
  // others.size() + 1, and the e-mail index still fails, so the status stays 1.
  EXPECT_TRUE(second.out.contains(
      QString("Resumo: 0 objeto(s) criado(s), %1 já existia(m), 1 não criado(s).\n").arg(others.size() + 1)))
      << second.out.toStdString();
}

TEST(Upgrade, SaysInPortugueseThatTheProgramHoldsTheDatabaseOpen) {
  QTemporaryDir dir;
  const QString path = dir.filePath("aberto.fdb");
  CreateOriginal(path, false);
  const Contents before = Read(path);
  {
    // The program has the database open on the embedded engine.
    db::Connection program;
    Configure(program, path);
    program.Open();
    // A read on the open connection, so the program's connection is using the file when the tool
    // starts.
    Rows(program, "SELECT COUNT(*) FROM USUARIO");
    const ToolRun run = Upgrade(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.startsWith(QString("Não foi possível abrir o banco de dados \"%1\". O banco de dados está "
                                   "em uso por outro programa neste computador")
                               .arg(path)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Feche o orvo")) << run.err.toStdString();
  }
  // The failed attempt changed no index, and after the block closes the program's connection the
  // next run succeeds.
  EXPECT_EQ(Read(path).indexes, before.indexes);
  EXPECT_EQ(Upgrade(path).status, 0) << "once the program is closed";
}

TEST(Upgrade, ReachesADatabaseOnAServerAsHostColonPath) {
  const testsupport::LoopbackServer loopback;
  // Needs an external server given by the environment; without one the test is skipped, not
  // failed.
  if (loopback.host.isEmpty()) GTEST_SKIP() << "ORVO_FB_SERVER is not set: no database server was started";
  ASSERT_FALSE(loopback.password.isEmpty()) << "no SYSDBA password in the server's configuration";
  const QString &server = loopback.host, &password = loopback.password;
  const QString path = loopback.dir.filePath("servidor.fdb");
  CreateOriginal(path, false, server, password);

  // Credentials as Firebird's own tools take them, never on the command line.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ISC_USER", "SYSDBA");
  env.insert("ISC_PASSWORD", password);
  // host:path is how Firebird names a database on a server.
  const ToolRun first = Upgrade(server + ':' + path, env);
  EXPECT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_EQ(Added(first), kEverything) << first.out.toStdString();
  const ToolRun second = Upgrade(server + ':' + path, env);
  EXPECT_EQ(second.status, 0) << second.err.toStdString();
  EXPECT_TRUE(Added(second).isEmpty()) << second.out.toStdString();
}

}  // namespace
