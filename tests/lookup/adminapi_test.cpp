/*
 * Tests the client that logs in to an admin HTTP API over TLS and then lists its users, writing
 * one report line to a stream. Each test starts a local TestServer with canned replies for the
 * login POST and the list GET. It runs AutenticarEListarUsuarios with explicit settings, or with
 * settings read from servicos.txt in the executable's directory. It then checks both the written
 * line and the requests the server recorded. In every case of the outcomes test a failed login
 * means no list request, and neither the password nor the token may appear in the output.
 */
#include "lookup/adminapi.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sstream>

#include "common/UFuncao.h"
#include "net/testserver.h"

namespace {

using testnet::TestServer;
using testnet::Tls;

const char kLogin[] = "admin@empresa.com.br";
const char kPassword[] = "S3nhaSecreta";
// The token carried by the default login reply; every outcome case checks that it is absent from
// the output.
const char kToken[] = "tok-123.abc";

TEST(AdminApi, LoginBodyIsExactAndEscapesItsValues) {
  struct Case {
    QString login, password;
    QByteArray body;
  };
  const Case cases[] = {
      {kLogin, kPassword, R"({"login": "admin@empresa.com.br", "password": "S3nhaSecreta"})"},
      {"a\"b", "c\\d", R"({"login": "a\"b", "password": "c\\d"})"},
      {"x\ny", QStringLiteral("\t\u0001ç"), "{\"login\": \"x\\ny\", \"password\": \"\\t\\u0001\xC3\xA7\"}"},
      {"", "", R"({"login": "", "password": ""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup::LoginBody(c.login, c.password), c.body);
}

// Runs the client against a TLS server and returns what it wrote.
std::string RunClient(const TestServer& server, const QString& caFile) {
  std::ostringstream out;
  // Settings are host, login, password and CA file, in the same order as the incomplete settings
  // below.
  lookup::AutenticarEListarUsuarios({server.host(), kLogin, kPassword, caFile}, out);
  return out.str();
}

TEST(AdminApi, OutcomesOfTheTwoSteps) {
  const testnet::Certificates& certs = testnet::TestCertificates();
  // The defaults describe a run where both steps succeed. Each case overrides only what differs,
  // through designated initializers.
  struct Case {
    const char* name;
    Tls tls = Tls::V12;
    QString cert = {}, key = {};
    int loginStatus = 200;
    std::string loginReply = R"({"user": "admin", "token": "tok-123.abc"})";
    int listStatus = 200;
    std::string line;  // the report line written: whole, or its start when `prefixOnly`
    bool prefixOnly = false;
    std::string bearer = "Bearer tok-123.abc";  // empty: no list request
    int requests = 2;                           // requests the server received
  };
  const std::string users = R"([{"id": 1, "nome": "Ana"}, {"id": 2, "nome": "José"}])";
  const std::string auth = "Erro durante a autenticação: ";
  // A login reply that is not JSON still leads to the list request, with an empty token. A reply
  // that is an array, lacks the token or has a token with CR LF stops after one request. A server
  // offering only TLS 1.3 or only TLS 1.1, or presenting a certificate from an unknown CA, fails
  // before any request arrives.
  const Case cases[] = {
      {.name = "success", .line = "Lista de usuários: " + users + "\n"},
      {.name = "log-in reply not JSON",
       .loginReply = "<html>bem-vindo</html>",
       .line = "Lista de usuários: " + users + "\n",
       .bearer = "Bearer"},  // "Bearer " and nothing after it, as the server reads it
      {.name = "log-in reply is an array",
       .loginReply = R"([{"token": "x"}])",
       .line = auth + "a resposta do servidor não é um objeto JSON.\n",
       .bearer = "",
       .requests = 1},
      {.name = "log-in reply without token",
       .loginReply = R"({"erro": "sem token"})",
       .line = auth + "a resposta do servidor não traz o token de acesso.\n",
       .bearer = "",
       .requests = 1},
      {.name = "token with a line break",
       .loginReply = R"({"token": "a\r\nX-Injetado: 1"})",
       .line = auth + "o token de acesso recebido contém caracteres inválidos.\n",
       .bearer = "",
       .requests = 1},
      {.name = "log-in refused",
       .loginStatus = 401,
       .loginReply = R"({"erro": "credenciais"})",
       .line = auth + "O servidor 127.0.0.1:",
       .prefixOnly = true,
       .bearer = "",
       .requests = 1},
      {.name = "list fails",
       .listStatus = 500,
       .line = "Erro ao listar usuários: O servidor 127.0.0.1:",
       .prefixOnly = true},
      {.name = "TLS 1.3 only",
       .tls = Tls::V13Only,
       .line = auth + "Falha na conexão segura",
       .prefixOnly = true,
       .bearer = "",
       .requests = 0},
      {.name = "TLS 1.1 only",
       .tls = Tls::V11Only,
       .line = auth + "Falha na conexão segura",
       .prefixOnly = true,
       .bearer = "",
       .requests = 0},
      {.name = "certificate of an unknown CA",
       .cert = certs.strangerCert,
       .key = certs.strangerKey,
       .line = auth + "O certificado do servidor",
       .prefixOnly = true,
       .bearer = "",
       .requests = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, so recorded requests never carry over between cases.
    TestServer server(c.tls, c.cert, c.key);
    server.Reply("POST", "/api/v1/admin/auth/login", c.loginStatus, c.loginReply);
    server.Reply("GET", "/api/v1/admin/users/get-all", c.listStatus, users);
    server.Start();

    const std::string out = RunClient(server, certs.caFile);

    if (c.prefixOnly) {
      // rfind(x, 0) == 0 holds exactly when the output starts with x.
      EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
    } else {
      EXPECT_EQ(out, c.line);
    }
    // One newline, and it is the last character: exactly one report line whatever the outcome.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
    EXPECT_EQ(out.find(kToken), std::string::npos) << out;
    // The failing HTTP status must appear in the message, the login's if it failed, otherwise the
    // list's; e.g. 401 or 500.
    if (c.loginStatus != 200 || c.listStatus != 200) {
      EXPECT_NE(out.find(std::to_string(c.loginStatus != 200 ? c.loginStatus : c.listStatus)),
                std::string::npos);
    }

    const auto received = server.requests();
    ASSERT_EQ(int(received.size()), c.requests);
    // No request means the TLS handshake failed, so there is nothing more to check.
    if (c.requests == 0) continue;
    const testnet::Received& login = received[0];
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.target, "/api/v1/admin/auth/login");
    EXPECT_EQ(login.body, R"({"login": "admin@empresa.com.br", "password": "S3nhaSecreta"})");
    EXPECT_EQ(login.Header("Content-Type"), "application/json");
    EXPECT_EQ(login.Header("Accept"), "application/json");
    // The login itself carries no Authorization header; only the list request does.
    EXPECT_FALSE(login.HasHeader("Authorization"));
    if (c.requests == 2) {
      const testnet::Received& list = received[1];
      EXPECT_EQ(list.method, "GET");
      EXPECT_EQ(list.target, "/api/v1/admin/users/get-all");
      EXPECT_EQ(list.Header("Authorization"), c.bearer);
      EXPECT_EQ(list.Header("Accept"), "application/json");
      // Exactly one Authorization header, even when the token is empty.
      EXPECT_EQ(list.headers.count("Authorization"), 1u);
    }
  }
}

// Scalar token values are sent as their JSON text unchanged. 1.50 keeps its trailing zero, -2e3
// its exponent and the 20-digit number every digit. An object or array gives an empty token, so
// the server reads just "Bearer", and the listing still succeeds.
TEST(AdminApi, ATokenThatIsNotAStringIsItsTextValue) {
  struct Case {
    const char* token;   // the member's value in the log-in reply
    const char* bearer;  // the header as the server reads it
  };
  const Case cases[] = {
      {"12345678901234567890", "Bearer 12345678901234567890"},
      {"1.50", "Bearer 1.50"},
      {"-2e3", "Bearer -2e3"},
      {"true", "Bearer true"},
      {"false", "Bearer false"},
      {"null", "Bearer null"},
      {R"({"a": 1})", "Bearer"},
      {"[1]", "Bearer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    TestServer server(Tls::V12);
    server.Reply("POST", "/api/v1/admin/auth/login", 200, std::string(R"({"token": )") + c.token + "}");
    server.Reply("GET", "/api/v1/admin/users/get-all", 200, "[]");
    server.Start();
    EXPECT_EQ(RunClient(server, testnet::TestCertificates().caFile), "Lista de usuários: []\n");
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].Header("Authorization"), c.bearer);
  }
}

// Missing host, login or password each stops the client before it connects. The line starts with
// the no-account message and the server records no request.
TEST(AdminApi, WithoutAnAccountNothingIsSent) {
  TestServer server(Tls::V12);
  server.Reply("POST", ".*", 200, R"({"token": "x"})");
  server.Start();
  const lookup::AdminApiSettings incomplete[] = {
      {{}, kLogin, kPassword, {}},
      {server.host(), {}, kPassword, {}},
      {server.host(), kLogin, {}, {}},
  };
  for (const auto& settings : incomplete) {
    std::ostringstream stream;
    lookup::AutenticarEListarUsuarios(settings, stream);
    const std::string out = stream.str();
    EXPECT_EQ(out.rfind("Erro durante a autenticação: nenhuma conta", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(AdminApi, TheAccountComesFromServicosTxtBesideTheExecutable) {
  QTemporaryDir dir;
  // Points the settings lookup at the temporary directory; reset at the end so later tests do not
  // read from a removed directory.
  SetExecutableDir(dir.path());
  TestServer server(Tls::V12);
  server.Reply("POST", "/api/v1/admin/auth/login", 200, R"({"token": "t"})");
  server.Reply("GET", "/api/v1/admin/users/get-all", 200, "[]");
  server.Start();

  struct Case {
    QByteArray settings;
    std::string out;  // start of what is written
    // The server's running total of requests. It is shared by all cases, so after the first case
    // (login and list) the others must add none.
    size_t requests;
  };
  const QByteArray host = server.host().toUtf8(), ca = testnet::TestCertificates().caFile.toUtf8();
  // The lowercase case shows section and key names are matched without regard to case. A host with
  // a path appended fails before anything is sent. An empty file gives the no-account message.
  const Case cases[] = {
      {"[ADMINAPI]\nHost=" + host + "\nLogin=" + kLogin + "\nPassword=" + kPassword + "\nCAFile=" + ca + "\n",
       "Lista de usuários: []\n", 2},
      // Without CAFile the system's trusted certificates are used, which do not know the test CA.
      {"[adminapi]\nhost=" + host + "\nlogin=" + kLogin + "\npassword=" + kPassword + "\n",
       "Erro durante a autenticação: O certificado do servidor", 2},
      {"[ADMINAPI]\nHost=" + host + "/x\nLogin=a\nPassword=b\n", "Erro durante a autenticação: ", 2},
      {"", "Erro durante a autenticação: nenhuma conta", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.toStdString());
    QFile f(dir.filePath("servicos.txt"));
    // Truncate replaces the previous case's settings rather than appending to them.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.settings);
    f.close();
    std::ostringstream out;
    lookup::AutenticarEListarUsuarios(out);
    EXPECT_EQ(out.str().rfind(c.out, 0), 0u) << out.str();
    EXPECT_EQ(out.str().find(kPassword), std::string::npos);
    EXPECT_EQ(server.requests().size(), c.requests);
  }
  SetExecutableDir({});
}

}  // namespace
