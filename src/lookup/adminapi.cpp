#include "lookup/adminapi.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "lookup/jsontable.h"
#include "platform/error.h"
#include "platform/net/httpclient.h"

namespace lookup {

namespace {

constexpr int kAdminTimeoutSeconds = 30;

using Json = nlohmann::json;

std::string JsonString(const QString& text) {
  return Json(text.toStdString()).dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

void WriteLine(std::ostream& out, const QString& prefix, const QByteArray& rest) {
  out << prefix.toStdString() << rest.toStdString() << '\n' << std::flush;
}

// The token of a log-in reply: the text value of its member "token" (a string's content, a number
// as written, true, false or null as words; an object or an array gives an empty text). A reply
// that is not JSON gives an empty token.
QByteArray TokenOf(const QByteArray& reply) {
  const ReplyTable read = TableFromJson(reply, CellRule::Text);
  if (read.kind == JsonKind::Invalid) return {};
  if (read.kind != JsonKind::Object)
    throw orvo::Error(QStringLiteral("a resposta do servidor não é um objeto JSON."));
  const qsizetype column = read.columns.indexOf(QStringLiteral("token"));
  if (column < 0) throw orvo::Error(QStringLiteral("a resposta do servidor não traz o token de acesso."));
  const QByteArray token = read.rows.at(0).at(column).toUtf8();
  // The token goes into a request header: a line break in it would add headers of its own.
  for (char c : token)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw orvo::Error(QStringLiteral("o token de acesso recebido contém caracteres inválidos."));
  return token;
}

}  // namespace

QByteArray LoginBody(const QString& login, const QString& password) {
  return QByteArray::fromStdString("{\"login\": " + JsonString(login) +
                                   ", \"password\": " + JsonString(password) + "}");
}

QString AdminUrl(const QString& host, const char* path) {
  return QStringLiteral("https://") + host + QString::fromLatin1(path);
}

void AutenticarEListarUsuarios(const AdminApiSettings& settings, std::ostream& out) {
  const QString authFailed = QStringLiteral("Erro durante a autenticação: ");
  if (!settings.HasAccount()) {
    WriteLine(out, authFailed,
              QStringLiteral("nenhuma conta da API de administração está configurada (informe Host, Login e "
                             "Password na seção [ADMINAPI] de servicos.txt).")
                  .toUtf8());
    return;
  }

  QByteArray token;
  std::unique_ptr<net::HttpClient> client;
  try {
    if (!IsValidHost(settings.host))
      throw orvo::Error(QStringLiteral("o servidor da API de administração não é um nome válido."));
    client = std::make_unique<net::HttpClient>();
    client->SetTls12Only(true);
    client->SetCAFile(settings.caFile);
    client->SetConnectTimeout(kAdminTimeoutSeconds);
    client->SetReadTimeout(kAdminTimeoutSeconds);
    client->SetTotalTimeout(2 * kAdminTimeoutSeconds);
    client->SetMaxReplySize(qint64(kDefaultMaxReplyKB) * 1024);
    client->SetFailureStatus(300);  // redirects are not followed: they fail the step like errors
    client->SetHeader("Content-Type", "application/json");
    client->SetHeader("Accept", "application/json");
    const net::Response reply =
        client->Post(AdminUrl(settings.host, kAdminLoginPath), LoginBody(settings.login, settings.password));
    token = TokenOf(reply.body);
  } catch (const std::exception& e) {
    WriteLine(out, authFailed, orvo::MessageOf(e).toUtf8());
    return;
  }

  try {
    client->SetHeader("Authorization", "Bearer " + token);
    const net::Response reply = client->Get(AdminUrl(settings.host, kAdminUsersPath));
    WriteLine(out, QStringLiteral("Lista de usuários: "), reply.body);
  } catch (const std::exception& e) {
    WriteLine(out, QStringLiteral("Erro ao listar usuários: "), orvo::MessageOf(e).toUtf8());
  }
}

void AutenticarEListarUsuarios(std::ostream& out) {
  AdminApiSettings settings;
  try {
    settings = ReadAdminApiSettings();
  } catch (const std::exception& e) {
    WriteLine(out, QStringLiteral("Erro durante a autenticação: "), orvo::MessageOf(e).toUtf8());
    return;
  }
  AutenticarEListarUsuarios(settings, out);
}

}  // namespace lookup
