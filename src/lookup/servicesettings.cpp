#include "lookup/servicesettings.h"

#include <QRegularExpression>

#include "common/UFuncao.h"
#include "platform/error.h"
#include "platform/ini/inifile.h"

namespace lookup {

namespace {

const QString kCnpj = QStringLiteral("CNPJ");
const QString kAdmin = QStringLiteral("ADMINAPI");

QString CheckedHost(const ini::IniFile& file, const QString& section, const QString& value) {
  if (!value.isEmpty() && !IsValidHost(value))
    throw orvo::Error(
        QStringLiteral("%1: o valor de Host na seção [%2] não é um nome de servidor válido: \"%3\".")
            .arg(file.FileName(), section, value));
  return value;
}

}  // namespace

QString ServiceSettingsFile() { return ExecutableDir() + QStringLiteral("servicos.txt"); }

bool IsValidHost(const QString& host) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?)(:[0-9]{1,5})?$"));
  return pattern.match(host).hasMatch();
}

CnpjSettings ReadCnpjSettings(const QString& fileName) {
  const ini::IniFile file(fileName);
  CnpjSettings settings;
  settings.host = CheckedHost(file, kCnpj, file.ReadString(kCnpj, QStringLiteral("Host"), settings.host));
  if (settings.host.isEmpty())
    throw orvo::Error(
        QStringLiteral("%1: a seção [CNPJ] tem Host vazio; informe o servidor da consulta de CNPJ.")
            .arg(fileName));
  const QString timeout =
      file.ReadString(kCnpj, QStringLiteral("Timeout"), QString::number(settings.timeoutSeconds));
  bool ok = false;
  settings.timeoutSeconds = timeout.trimmed().toInt(&ok);
  if (!ok || settings.timeoutSeconds <= 0)
    throw orvo::Error(
        QStringLiteral(
            "%1: o valor de Timeout na seção [CNPJ] deve ser um número inteiro de segundos maior que "
            "zero: \"%2\".")
            .arg(fileName, timeout));
  return settings;
}

AdminApiSettings ReadAdminApiSettings(const QString& fileName) {
  const ini::IniFile file(fileName);
  AdminApiSettings settings;
  settings.host = CheckedHost(file, kAdmin, file.ReadString(kAdmin, QStringLiteral("Host"), {}));
  settings.login = file.ReadString(kAdmin, QStringLiteral("Login"), {});
  settings.password = file.ReadString(kAdmin, QStringLiteral("Password"), {});
  settings.caFile = file.ReadString(kAdmin, QStringLiteral("CAFile"), {});
  return settings;
}

}  // namespace lookup
