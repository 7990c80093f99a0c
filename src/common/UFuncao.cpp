#include "common/UFuncao.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "data/UDM.h"
#include "platform/error.h"
#include "version.h"

QString CaminhoEXE;
std::unique_ptr<ini::IniFile> ArqIni;

namespace {
QString executableDirOverride;
}

QString ExecutableDir() {
  const QString dir =
      executableDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : executableDirOverride;
  return QDir::toNativeSeparators(QDir::cleanPath(dir)) + QDir::separator();
}

void SetExecutableDir(const QString& dir) { executableDirOverride = dir; }

QString VersionPart(int n, int s) { return QString::number(n + 100).mid(s - 1, 2); }

QString VersionText(int major, int minor, int release) {
  return VersionPart(major, 3) + '.' + VersionPart(minor, 2) + '.' + VersionPart(release, 2);
}

QString GetBuildInfo() { return VersionText(ORVO_VERSION_MAJOR, ORVO_VERSION_MINOR, ORVO_VERSION_PATCH); }

namespace {
// Delphi-style trim: blanks and control characters at both ends.
QString TrimControls(const QString& s) {
  int b = 0, e = int(s.size());
  while (b < e && s[b].unicode() <= ' ') ++b;
  while (e > b && s[e - 1].unicode() <= ' ') --e;
  return s.mid(b, e - b);
}
}  // namespace

bool ValidarEMail(const QString& aStr) {
  const QString text = TrimControls(aStr.toUpper());
  const int at = int(text.indexOf('@'));
  if (at <= 0) return false;
  const QString domain = text.mid(at + 1);
  if (domain.isEmpty()) return false;
  return domain.indexOf('.') >= 2;
}

QString GerarID(const QString& varGenerator) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
  if (!identifier.match(varGenerator).hasMatch())
    throw orvo::Error(QStringLiteral("Nome de gerador inválido: \"%1\"").arg(varGenerator));
  db::SqlQuery* q = DM->QuGerarID;
  q->Close();
  q->SQL.clear();
  q->SQL << QStringLiteral("Select Gen_ID (") + varGenerator + QStringLiteral(",1) from RDB$DataBase");
  q->Open();
  return q->Fields(0)->AsString();
}
