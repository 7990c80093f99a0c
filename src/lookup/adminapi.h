#pragma once

// Client of the administration web API: log in with the configured account, then list the users
// with the bearer token the log-in returned, and report the outcome as one line.

#include <QByteArray>
#include <QString>
#include <iosfwd>

#include "lookup/servicesettings.h"

namespace lookup {

inline constexpr char kAdminLoginPath[] = "/api/v1/admin/auth/login";
inline constexpr char kAdminUsersPath[] = "/api/v1/admin/users/get-all";

// {"login": "<login>", "password": "<password>"} as UTF-8, the values escaped as JSON strings.
QByteArray LoginBody(const QString& login, const QString& password);

// "https://" + host + path.
QString AdminUrl(const QString& host, const char* path);

// Logs in (POST of LoginBody over HTTPS, TLS 1.2 only, the server's certificate and host name
// verified) and lists the users (GET with "Authorization: Bearer <token>"). Writes exactly one
// line to `out`:
//   "Erro durante a autenticação: <message>"  the log-in step failed (nothing else is sent)
//   "Lista de usuários: <reply body>"          the list arrived
//   "Erro ao listar usuários: <message>"      the list step failed
// A log-in reply that is not JSON leaves the token empty and the list is still asked for. Any
// reply status outside 2xx fails its step. Nothing is raised; neither the password nor the token is
// ever written.
void AutenticarEListarUsuarios(const AdminApiSettings& settings, std::ostream& out);
// The same with the settings of servicos.txt (a settings error is reported as a log-in failure).
void AutenticarEListarUsuarios(std::ostream& out);

}  // namespace lookup
