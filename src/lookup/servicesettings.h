#pragma once

// The web services' settings in servicos.txt in the settings folder:
//
//   [CNPJ]
//   Host=receitaws.com.br      server of the CNPJ lookup (plain HTTP), with ":port" if needed
//   Timeout=30                 seconds allowed to connect, and to wait for the reply; the whole
//                              request may last twice as long
//   MaxReplyKB=4096            largest reply taken, in kilobytes; a longer one is refused
//   [ADMINAPI]
//   Host=api.example.com       server of the administration web API (HTTPS)
//   Login=...                  the account's e-mail address
//   Password=...
//   CAFile=/path/ca.pem        optional; without it the system's trusted certificates are used

#include <QString>

namespace lookup {

inline constexpr char kDefaultCnpjHost[] = "receitaws.com.br";
inline constexpr int kDefaultCnpjTimeout = 30;
inline constexpr int kDefaultMaxReplyKB = 4096;

struct CnpjSettings {
  QString host = QString::fromLatin1(kDefaultCnpjHost);
  int timeoutSeconds = kDefaultCnpjTimeout;
  int maxReplyKB = kDefaultMaxReplyKB;
};

struct AdminApiSettings {
  QString host;
  QString login;
  QString password;  // a secret: never written to a report, a message or a log
  QString caFile;    // empty: the system's trusted certificates

  bool HasAccount() const { return !host.isEmpty() && !login.isEmpty() && !password.isEmpty(); }
};

// servicos.txt in the settings folder (SettingsDir()).
QString ServiceSettingsFile();

// Each reader raises orvo::Error, naming the file, for a file that exists but cannot be read as
// settings (it cannot be opened, is larger than a settings file can be, holds NUL bytes or other
// control characters, or is saved as UTF-16 or UTF-32), and, naming the section and key too, for a
// Host that is not a host name or address (with an optional port) or a Timeout or MaxReplyKB that
// is not a whole number above zero. Only a missing file or key gives the default.
CnpjSettings ReadCnpjSettings(const QString& fileName = ServiceSettingsFile());
AdminApiSettings ReadAdminApiSettings(const QString& fileName = ServiceSettingsFile());

// True for "name", "name:port", "1.2.3.4:port", "[::1]:port": nothing that could carry a path,
// a query, user information or a blank into a URL.
bool IsValidHost(const QString& host);

}  // namespace lookup
