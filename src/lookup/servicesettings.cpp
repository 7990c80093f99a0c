/*
 * Reads the web services' settings into CnpjSettings and AdminApiSettings. Each reader first runs
 * CheckSettingsText on the file. It then parses the file as INI and checks each value with
 * CheckedHost or PositiveNumber. Any check that fails raises orvo::Error naming the file. A
 * missing file or key leaves the struct's defaults in place.
 */
#include "lookup/servicesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/UFuncao.h"
#include "platform/error.h"
#include "platform/ini/inifile.h"

namespace lookup {

namespace {

const QString kCnpj = QStringLiteral("CNPJ");
const QString kAdmin = QStringLiteral("ADMINAPI");

// An empty Host passes unchecked, so each reader decides whether empty is allowed. The CNPJ reader
// refuses it; the admin reader keeps it, and HasAccount then reports no account.
QString CheckedHost(const ini::IniFile& file, const QString& section, const QString& value) {
  if (!value.isEmpty() && !IsValidHost(value))
    throw orvo::Error(
        QStringLiteral("%1: o valor de Host na seção [%2] não é um nome de servidor válido: \"%3\".")
            .arg(file.FileName(), section, value));
  return value;
}

// A whole number above zero, or the default when the key is missing.
int PositiveNumber(const ini::IniFile& file, const QString& section, const QString& key, int defaultValue,
                   const QString& unit) {
  // The default goes in as text, so a missing key is parsed like a written one: a missing Timeout
  // gives "30", read as 30. A written " 45 " is trimmed to 45, while "0", "-5" or "abc" raise.
  const QString text = file.ReadString(section, key, QString::number(defaultValue));
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value <= 0)
    throw orvo::Error(
        QStringLiteral("%1: o valor de %2 na seção [%3] deve ser um número inteiro de %4 maior que zero: "
                       "\"%5\".")
            .arg(file.FileName(), key, section, unit, text));
  return value;
}

// Settings files are a few lines of text; anything far larger is not one.
constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

// A missing file is fine (the defaults hold); one that exists must be readable settings text, or
// a search would silently go to the default host.
void CheckSettingsText(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) return;
  auto refuse = [&](const QString& why) {
    throw orvo::Error(
        QStringLiteral("%1: o arquivo de configurações não pode ser lido: %2").arg(fileName, why));
  };
  QFile file(fileName);
  if (info.isDir() || !file.open(QIODevice::ReadOnly))
    refuse(info.isDir() ? QStringLiteral("é uma pasta.") : file.errorString() + '.');
  // Reading one byte past the limit tells a file of exactly 1 MB, which is accepted, from a larger
  // one without loading the whole file.
  const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
  if (bytes.size() > kMaxSettingsFileSize)
    refuse(QStringLiteral("é grande demais para um arquivo de configurações (mais de %1 KB).")
               .arg(kMaxSettingsFileSize / 1024));
  // These are the little- and big-endian UTF-16 marks and the big-endian UTF-32 mark.
  // Little-endian UTF-32 also begins FF FE, so the first test catches it.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
      bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
    refuse(QStringLiteral("está gravado em UTF-16 ou UTF-32; grave-o como texto UTF-8."));
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab, LF and CR are the only control bytes allowed. Bytes from 0x80 up pass, so UTF-8 text is
    // accepted.
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F)
      refuse(
          QStringLiteral("não é um arquivo de texto (contém bytes nulos ou outros caracteres de controle)."));
  }
}

}  // namespace

QString ServiceSettingsFile() { return SettingsDir() + QStringLiteral("servicos.txt"); }

bool IsValidHost(const QString& host) {
  // Static, so the pattern is compiled once. For example, "host.example:8080" and "[::1]:80"
  // match, but "a b", "x/y" and "-host" do not.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?)(:[0-9]{1,5})?$"));
  return pattern.match(host).hasMatch();
}

CnpjSettings ReadCnpjSettings(const QString& fileName) {
  // The check runs before IniFile parses the file, so an unreadable or binary file raises instead
  // of silently yielding the default host.
  CheckSettingsText(fileName);
  const ini::IniFile file(fileName);
  CnpjSettings settings;
  settings.host = CheckedHost(file, kCnpj, file.ReadString(kCnpj, QStringLiteral("Host"), settings.host));
  if (settings.host.isEmpty())
    throw orvo::Error(
        QStringLiteral("%1: a seção [CNPJ] tem Host vazio; informe o servidor da consulta de CNPJ.")
            .arg(fileName));
  settings.timeoutSeconds = PositiveNumber(file, kCnpj, QStringLiteral("Timeout"), settings.timeoutSeconds,
                                           QStringLiteral("segundos"));
  settings.maxReplyKB = PositiveNumber(file, kCnpj, QStringLiteral("MaxReplyKB"), settings.maxReplyKB,
                                       QStringLiteral("kilobytes"));
  return settings;
}

AdminApiSettings ReadAdminApiSettings(const QString& fileName) {
  CheckSettingsText(fileName);
  const ini::IniFile file(fileName);
  AdminApiSettings settings;
  // The admin keys default to empty. Login, Password and CAFile are taken as written, with no
  // checks.
  settings.host = CheckedHost(file, kAdmin, file.ReadString(kAdmin, QStringLiteral("Host"), {}));
  settings.login = file.ReadString(kAdmin, QStringLiteral("Login"), {});
  settings.password = file.ReadString(kAdmin, QStringLiteral("Password"), {});
  settings.caFile = file.ReadString(kAdmin, QStringLiteral("CAFile"), {});
  return settings;
}

}  // namespace lookup
