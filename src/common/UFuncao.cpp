#include "common/UFuncao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "data/UDM.h"
#include "platform/error.h"
#include "version.h"

QString CaminhoEXE;
std::unique_ptr<ini::IniFile> ArqIni;

namespace {

const QString kSettingsFile = QStringLiteral("opcoes.txt");

std::optional<SettingsPlaces> placesOverride;

QString WithSeparator(const QString& dir) {
  return dir.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(dir)) + QDir::separator();
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are ignored, as
// the XDG rules say), otherwise `fallback` under the home folder.
QString XdgDir(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
  return QDir::homePath() + QLatin1Char('/') + fallback;
}

// Whether a file can be written where it is: its folder takes a new file (files are replaced
// whole, through a new one beside them) and an existing file is not read-only.
bool CanWrite(const QString& path) {
  const QFileInfo file(path);
  const QFileInfo dir(file.absolutePath());
  return dir.isDir() && dir.isWritable() && (!file.exists() || file.isWritable());
}

}  // namespace

QString ExecutableDir() { return CurrentSettingsPlaces().executable; }

SettingsPlaces DefaultSettingsPlaces() {
  return {WithSeparator(QCoreApplication::applicationDirPath()),
          WithSeparator(XdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + "/orvo"),
          WithSeparator(QStringLiteral("/etc/orvo"))};
}

SettingsPlaces CurrentSettingsPlaces() { return placesOverride ? *placesOverride : DefaultSettingsPlaces(); }

void SetSettingsPlaces(const SettingsPlaces& places) {
  placesOverride = SettingsPlaces{WithSeparator(places.executable), WithSeparator(places.user),
                                  WithSeparator(places.system)};
}

void SetExecutableDir(const QString& dir) {
  if (dir.isEmpty())
    placesOverride.reset();
  else
    SetSettingsPlaces({dir, {}, {}});
}

QString FindSettingsDir() {
  const SettingsPlaces places = CurrentSettingsPlaces();
  for (const QString& dir : {places.executable, places.user, places.system})
    if (!dir.isEmpty() && QFileInfo(dir + kSettingsFile).isFile()) return dir;
  return {};
}

QString SettingsDir() {
  const QString found = FindSettingsDir();
  return found.isEmpty() ? CurrentSettingsPlaces().executable : found;
}

QString LayoutFilePath(const QString& formName, FileUse use) {
  const QString fileName = formName + QStringLiteral("_conf.afa");
  const QString settingsFile = SettingsDir() + fileName;
  const QString userDir = CurrentSettingsPlaces().user;
  if (userDir.isEmpty() || userDir == SettingsDir() || CanWrite(settingsFile)) return settingsFile;
  const QString userFile = userDir + fileName;
  if (use == FileUse::Write && !QFileInfo::exists(userFile)) {
    QDir().mkpath(userDir);
    // The copy is the user's own, to write, whatever the modes of the one it comes from.
    if (QFileInfo::exists(settingsFile) && QFile::copy(settingsFile, userFile))
      QFile::setPermissions(userFile,
                            QFile::permissions(userFile) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
  }
  if (use == FileUse::Read && !QFileInfo::exists(userFile)) return settingsFile;
  return userFile;
}

QString UserDataDir() {
  return WithSeparator(XdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + "/orvo");
}

bool RunningInstalled() {
  // The folder of programs of a package's tree, wherever the tree is (/usr/bin, or the same tree
  // unpacked elsewhere): root may write there, and must not be given files there all the same.
  const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath());
  return dir.endsWith(QLatin1String("/usr/bin")) || dir.endsWith(QLatin1String("/usr/local/bin")) ||
         dir == QLatin1String("/bin") || !QFileInfo(dir).isWritable();
}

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
