/*
 * Exercises the CNPJ lookup against a local TestServer. It checks how the typed entry becomes the
 * request path and headers, how each kind of reply fills a MemTable or leaves it alone, and how
 * redirects and time limits behave. It also checks how settings are read from servicos.txt beside
 * the executable. Each test starts its own server and gives ConsultarCnpj its host, either through
 * CnpjSettings or through a written servicos.txt. It then compares the requests the server
 * recorded with the table's columns and rows. Tests that point the executable directory at a
 * temporary folder set it back to empty before they end.
 */
#include "lookup/cnpjsearch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sstream>

#include "common/UFuncao.h"
#include "lookup/adminapi.h"
#include "net/testserver.h"
#include "platform/db/field.h"
#include "platform/db/memtable.h"
#include "platform/error.h"

namespace {

using testnet::TestServer;

// Braced in member order, host then timeout; any members after those are left to the struct's own
// initialisation.
lookup::CnpjSettings SettingsFor(const QString& host, int timeout = 5) { return {host, timeout}; }

// Field names in field order, the form the tests compare columns in.
QStringList ColumnsOf(const db::MemTable& t) {
  QStringList names;
  for (int i = 0; i < t.FieldCount(); ++i) names << t.Fields(i)->FieldName();
  return names;
}

// A closed table gives no rows, so a table that a reply left closed compares equal to an empty
// list.
QList<QStringList> RowsOf(db::MemTable& t) {
  QList<QStringList> rows;
  if (!t.Active()) return rows;
  t.First();
  // Next() steps with the counter, so exactly RecordCount records are read, starting from First.
  for (int r = 0; r < t.RecordCount(); ++r, t.Next()) {
    QStringList row;
    for (int i = 0; i < t.FieldCount(); ++i) row << t.Fields(i)->AsString();
    rows << row;
  }
  // Back to the first record, so a later call or check starts from the same place.
  t.First();
  return rows;
}

// WriteOnly truncates, so a shorter text never keeps the tail of a longer earlier file.
// ASSERT_TRUE in a void helper only returns from the helper, not from the calling test.
void WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// The path segment is the entry with outer blanks and control characters removed. Anything that
// could change the path, query or headers is percent-encoded, while "/", "." inside a name, ":"
// and "@" stay as typed. For example, "12 34" arrives as "12%2034" and ".." as "%2E%2E".
TEST(CnpjSearch, TheEntryReachesTheServerTrimmedAndAsTypedWithTheLookupHeaders) {
  struct Case {
    QString entry;
    std::string target;  // as the server received it
  };
  // The case with an inner CR LF shows the line break arriving encoded inside the path, so it
  // never starts a header of its own; HasHeader below checks for that.
  const Case cases[] = {
      {"12345678000190", "/v1/cnpj/12345678000190"},
      {"  12.345.678/0001-90 \t\r\n", "/v1/cnpj/12.345.678/0001-90"},
      {"   ", "/v1/cnpj/"},  // blanks only: the last segment is empty
      {"\x01\x1F"
       "ABC\x7F",
       "/v1/cnpj/ABC"},
      {"12 34", "/v1/cnpj/12%2034"},
      {"1?a=b#c", "/v1/cnpj/1%3Fa=b%23c"},
      {"100%", "/v1/cnpj/100%25"},
      {"../../admin", "/v1/cnpj/%2E%2E/%2E%2E/admin"},
      {"1/./2", "/v1/cnpj/1/%2E/2"},
      {"1\r\nX-Injetado: sim", "/v1/cnpj/1%0D%0AX-Injetado:%20sim"},
      {"@outro.host:80/x", "/v1/cnpj/@outro.host:80/x"},
      {"ÇA", "/v1/cnpj/%C3%87A"},
  };
  TestServer server;
  // ".*" answers any path, including the one with an empty last segment.
  server.Reply("GET", ".*", 200, "{}");
  server.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    db::MemTable table;
    // The table only has to exist; this test looks at the request alone.
    lookup::ConsultarCnpj(SettingsFor(server.host()), c.entry, table);
    const auto received = server.requests();
    // Stops this case before back() is called on an empty list.
    ASSERT_FALSE(received.empty());
    const testnet::Received& r = received.back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.Header("Host"), server.host().toStdString());
    EXPECT_EQ(r.Header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(r.Header("Accept-Charset"), "UTF-8, *;q=0.8");
    EXPECT_FALSE(r.HasHeader("X-Injetado"));
  }
  // One request per case: no entry, not even blanks only, is held back or sent twice.
  EXPECT_EQ(server.requests().size(), std::size(cases));
  // CnpjUrl builds the same address without sending anything: http, the host with its port as
  // given, and the trimmed entry.
  EXPECT_EQ(lookup::CnpjUrl("servico.example:8080", " 1.2/3 "),
            QStringLiteral("http://servico.example:8080/v1/cnpj/1.2/3"));
}

// Each case starts from a table already holding one earlier row, so it shows both what a reply
// puts in and what a failure keeps. Replies with status 200 or 404 replace the table, and the
// table is closed when the body holds no object. A 500 throws orvo::Error and leaves the earlier
// row.
TEST(CnpjSearch, RepliesFillTheTableOrFail) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    QStringList columns;  // empty: the table ends closed and without fields
    QList<QStringList> rows;
    QString failure;  // start of the failure message; the table then keeps the earlier reply
    // Cases that name a charset in the content type check that the body is decoded by that name.
    std::string contentType = "application/json";
  };
  const Case cases[] = {
      {"one object",
       200,
       R"({"nome": "ACME", "uf": "SP", "abertura": "01/02/2003"})",
       {"nome", "uf", "abertura"},
       {{"ACME", "SP", "01/02/2003"}},
       {}},
      {"array of objects with different members",
       200,
       R"([{"a": "1"}, {"b": "2", "a": "3"}])",
       {"a", "b"},
       {{"1", ""}, {"3", "2"}},
       {}},
      {"nested, true and null",
       200,
       R"({"socios": [{"n": "x"}], "end": {"r": "y"}, "ok": true, "x": null})",
       {"socios", "end", "ok", "x"},
       {{"", "", "", ""}},
       {}},
      {"numbers as the reply wrote them",
       200,
       R"({"capital": 1000.50, "qtd": 3, "id": 12345678901234567890123})",
       {"capital", "qtd", "id"},
       {{"1000.50", "3", "12345678901234567890123"}},
       {}},
      {"Latin-1, named",
       200,
       "{\"municipio\": \"S\xC3O PAULO\", \"logradouro\": \"PRA\xC7"
       "A DA S\xC9\"}",
       {"municipio", "logradouro"},
       {{"SÃO PAULO", "PRAÇA DA SÉ"}},
       {},
       "application/json; charset=ISO-8859-1"},
      {"Windows-1252, named",
       200,
       "{\"nome\": \"\x93"
       "A\xC7\xDA"
       "CAR\x94 \x96 ME\"}",
       {"nome"},
       {{"“AÇÚCAR” – ME"}},
       {},
       "application/json;charset=windows-1252"},
      {"UTF-8, named",
       200,
       "{\"uf\": \"S\xC3\x83O\"}",
       {"uf"},
       {{"SÃO"}},
       {},
       "application/json; charset=utf-8"},
      {"not JSON", 200, "<html><body>Aguarde</body></html>", {}, {}, {}},
      {"JSON without objects", 200, "[1, 2, 3]", {}, {}, {}},
      {"404 with a JSON body is shown",
       404,
       R"({"status": "ERROR", "message": "CNPJ inválido"})",
       {"status", "message"},
       {{"ERROR", "CNPJ inválido"}},
       {}},
      {"500 is a failure", 500, R"({"message": "falhou"})", {}, {}, "O servidor 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    // Only paths under /v1/cnpj/ are answered, with the case's status, body and content type.
    server.Reply("GET", "/v1/cnpj/.*", c.status, c.body, c.contentType);
    server.Start();

    db::MemTable table;  // holds an earlier reply, which a new one replaces
    // One string field and one row "x", which every successful reply must remove.
    table.FieldDefs = {{"anterior", db::FieldType::String, 255}};
    table.CreateDataSet();
    table.AppendRecord({QStringLiteral("x")});

    if (c.failure.isEmpty()) {
      lookup::ConsultarCnpj(SettingsFor(server.host()), "11222333000181", table);
      EXPECT_EQ(ColumnsOf(table), c.columns);
      // Open exactly when the reply gave columns: "not JSON" and "[1, 2, 3]" leave the table
      // closed.
      EXPECT_EQ(table.Active(), !c.columns.isEmpty());
      EXPECT_EQ(RowsOf(table), c.rows);
    } else {
      try {
        lookup::ConsultarCnpj(SettingsFor(server.host()), "11222333000181", table);
        ADD_FAILURE() << "no failure";
      } catch (const orvo::Error& e) {
        EXPECT_TRUE(e.message().startsWith(c.failure)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("500"))) << e.message().toStdString();
      }
      // The failure left the earlier field and row as they were.
      EXPECT_EQ(ColumnsOf(table), QStringList{"anterior"});
      EXPECT_EQ(RowsOf(table), QList<QStringList>{{"x"}});
    }
  }
}

TEST(CnpjSearch, ARedirectIsFollowed) {
  TestServer server;
  // The route is set on the underlying httplib server before Start; the 301 sends the client to a
  // second path.
  server.server().Get("/v1/cnpj/1", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/v2/empresa/1", 301);
  });
  server.Reply("GET", "/v2/empresa/1", 200, R"({"nome": "Movida"})");
  server.Start();

  db::MemTable table;
  lookup::ConsultarCnpj(SettingsFor(server.host()), "1", table);
  // The row comes from the second path, so ConsultarCnpj followed the redirect and read the reply
  // there.
  EXPECT_EQ(RowsOf(table), QList<QStringList>{{"Movida"}});
}

// The message names the limit that ended the lookup and the seconds the settings gave it: a
// limit left at its default, or the wrong one in force, would say otherwise.
TEST(CnpjSearch, AHostThatNeverAcceptsOrNeverAnswersFailsWithTheLimitThatExpired) {
  // One server never completes the connection and the other accepts and stays silent, so each one
  // runs out a different limit.
  testnet::NeverAcceptingServer neverAccepts;
  testnet::SilentServer neverAnswers;
  struct Case {
    const char* name;
    QString host;
    QStringList messages;  // any one of them
  };
  const Case cases[] = {
      {"never accepts the connection",
       neverAccepts.host(),
       {QStringLiteral("Tempo esgotado: não foi possível conectar ao servidor %1 em 1 s.")
            .arg(neverAccepts.host())}},
      // Silence is noticed up to a second after the read time-out, so on a busy machine the
      // whole request's limit, twice the setting, may come first.
      {"accepts and never answers",
       neverAnswers.host(),
       {QStringLiteral("Tempo esgotado: o servidor %1 não respondeu em 1 s.").arg(neverAnswers.host()),
        QStringLiteral("Tempo esgotado: o servidor %1 não concluiu a resposta em 2 s.")
            .arg(neverAnswers.host())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::MemTable table;
    try {
      // Timeout 1: the connect and read messages show 1 s, and the whole-request limit, twice the
      // setting, shows 2 s.
      lookup::ConsultarCnpj(SettingsFor(c.host, 1), "1", table);
      ADD_FAILURE() << "no failure";
    } catch (const orvo::Error& e) {
      const QString message = e.message();
      EXPECT_TRUE(std::any_of(c.messages.begin(), c.messages.end(), [&](const QString& m) {
        // Each message goes on after " Detalhe: ", so only the start is compared.
        return message.startsWith(m + " Detalhe: ");
      })) << message.toStdString();
    }
    // A time-out leaves a fresh table closed.
    EXPECT_FALSE(table.Active());
  }
}

// Section and key names are read in any case: [cnpj] with host= and [CNPJ] with MaxReplyKB= both
// work. Every bad value throws with the file's path as the prefix of the message.
TEST(CnpjSearch, SettingsComeFromServicosTxtBesideTheExecutable) {
  QTemporaryDir dir;
  // The temporary folder has no servicos.txt yet, so the first read sees no file.
  SetExecutableDir(dir.path());
  const QString file = dir.filePath("servicos.txt");

  // No file: the public service and 30 seconds.
  const lookup::CnpjSettings defaults = lookup::ReadCnpjSettings();
  EXPECT_EQ(defaults.host, QStringLiteral("receitaws.com.br"));
  EXPECT_EQ(defaults.timeoutSeconds, 30);

  TestServer server;
  server.Reply("GET", ".*", 200, R"({"nome": "Local"})");
  server.Start();
  WriteFile(file, "[cnpj]\nhost=" + server.host().toUtf8() + "\ntimeout=7\n");
  const lookup::CnpjSettings read = lookup::ReadCnpjSettings();
  ASSERT_EQ(read.host, server.host());  // never let the search go to the public default
  EXPECT_EQ(read.timeoutSeconds, 7);
  db::MemTable table;
  // The overload without settings reads servicos.txt itself; the request reaching this server
  // shows that it used the file.
  lookup::ConsultarCnpj("42", table);
  EXPECT_EQ(RowsOf(table), QList<QStringList>{{"Local"}});
  EXPECT_EQ(server.requests().at(0).target, "/v1/cnpj/42");

  WriteFile(file, "[CNPJ]\nMaxReplyKB=16\n");
  // A file that names only MaxReplyKB is accepted, and the other settings fall back.
  EXPECT_EQ(lookup::ReadCnpjSettings().maxReplyKB, 16);
  EXPECT_EQ(defaults.maxReplyKB, 4096);

  // Refused: a time-out that is not a number, zero or negative; an empty host; a host holding "/",
  // "@", "?" or a blank; and a MaxReplyKB of zero or one written with a unit.
  for (const char* bad :
       {"[CNPJ]\nTimeout=abc\n", "[CNPJ]\nTimeout=0\n", "[CNPJ]\nTimeout=-5\n", "[CNPJ]\nHost=\n",
        "[CNPJ]\nHost=a/b\n", "[CNPJ]\nHost=user@host\n", "[CNPJ]\nHost=host?x\n", "[CNPJ]\nHost=ho st\n",
        "[CNPJ]\nMaxReplyKB=0\n", "[CNPJ]\nMaxReplyKB=4MB\n"}) {
    SCOPED_TRACE(bad);
    WriteFile(file, bad);
    try {
      lookup::ReadCnpjSettings();
      ADD_FAILURE() << "accepted";
    } catch (const orvo::Error& e) {
      // The path first, so the operator can tell which file to mend.
      EXPECT_TRUE(e.message().startsWith(file + ": ")) << e.message().toStdString();
    }
  }
  // Back to no executable directory, so later tests don't read this folder, which QTemporaryDir
  // deletes at the end of scope.
  SetExecutableDir({});
}

// A file that exists must be settings text; otherwise the search would go, unseen, to the public
// default host. Each file below names the test server, so a reader that skipped the damage would
// send its request there.
TEST(CnpjSearch, AServicosTxtThatIsNotSettingsTextIsReportedAndNothingIsSent) {
  QTemporaryDir dir;
  SetExecutableDir(dir.path());
  const QString file = dir.filePath("servicos.txt");
  TestServer server;
  server.Reply("GET", ".*", 200, R"({"nome": "Local"})");
  server.Start();
  // A sound file with CRLF line ends that names the test server. Most damaged cases below start
  // from it.
  const QByteArray good = "[CNPJ]\r\nHost=" + server.host().toUtf8() + "\r\nTimeout=5\r\n";
  const QString text = QString::fromUtf8(good);
  // 4 KB computed the same way on every run, so a failing case repeats.
  QByteArray garbage(4096, '\0');
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) % 256);
  // Valid text padded with comment lines past 1 MB; only its size makes it unreadable.
  QByteArray big = good;
  while (big.size() <= 1024 * 1024) big += "; linha de comentario para encher o arquivo\n";

  struct Case {
    const char* name;
    QByteArray bytes;
    QString why;  // what the message says after the file name
  };
  const QString notText = QStringLiteral("não é um arquivo de texto");
  const QString utf16 = QStringLiteral("está gravado em UTF-16");
  // Only UTF-16 with a byte-order mark gets its own reason; without the mark it is just not text.
  const Case cases[] = {
      {"NUL bytes after good lines", good + QByteArray(16, '\0') + "[X]\n", notText},
      {"binary garbage after good lines", good + garbage, notText},
      {"binary garbage", garbage, notText},
      {"UTF-16 with a byte-order mark",
       "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), utf16},
      {"UTF-16 without a byte-order mark",
       QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), notText},
      {"larger than a settings file", big, QStringLiteral("é grande demais")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.bytes);
    QString message;
    try {
      lookup::ReadCnpjSettings();
    } catch (const orvo::Error& e) {
      message = e.message();
    }
    // Every message is the path, a fixed phrase, and then the case's reason.
    EXPECT_TRUE(message.startsWith(file + ": o arquivo de configurações não pode ser lido: " + c.why))
        << message.toStdString();
    if (message.isEmpty()) continue;  // read as settings: searching could reach the default host
    db::MemTable table;
    // ConsultarCnpj reads the same file, and it must throw rather than search with defaults.
    EXPECT_THROW(lookup::ConsultarCnpj("42", table), orvo::Error);
    std::ostringstream out;
    // The admin listing reads the settings too, and writes the same error after "Erro durante a
    // autenticação: ".
    lookup::AutenticarEListarUsuarios(out);
    EXPECT_EQ(out.str().rfind("Erro durante a autenticação: " + file.toStdString() + ": ", 0), 0u)
        << out.str();
  }
  // No case reached the server.
  EXPECT_TRUE(server.requests().empty());

  // A folder in its place.
  QFile::remove(file);
  // A folder with the file's name is not "no file": reading must throw rather than fall back to
  // defaults.
  ASSERT_TRUE(QDir(dir.path()).mkdir("servicos.txt"));
  EXPECT_THROW(lookup::ReadCnpjSettings(), orvo::Error);

  // The file as it should be, Latin-1 and comments included.
  QDir(dir.path()).rmdir("servicos.txt");
  // A leading comment line holding a Latin-1 letter is still settings text, and the host is read.
  WriteFile(file, "; servi\xE7os\n" + good);
  EXPECT_EQ(lookup::ReadCnpjSettings().host, server.host());
  SetExecutableDir({});
}

}  // namespace
