#include "platform/ini/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
// Names are ASCII; values stay UTF-8 bytes, so no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "platform/error.h"

namespace ini {

namespace {

// Loads the file into `doc`; a missing or unreadable file leaves it empty. Text that is not
// UTF-8 is taken as Latin-1 (files saved by older editors).
bool Load(const QString& fileName, CSimpleIniA& doc) {
  doc.SetUnicode(true);
  doc.SetMultiKey(false);
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  (void)utf8.decode(bytes);
  if (utf8.hasError()) bytes = QString::fromLatin1(bytes).toUtf8();
  return doc.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
}

QByteArray U8(const QString& s) { return s.toUtf8(); }
QString Q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// What identifies a version of the file on disk.
struct Stamp {
  bool exists = false;
  qint64 size = -1;
  QDateTime modified;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const QString& fileName) {
  const QFileInfo info(fileName);
  return {info.exists(), info.exists() ? info.size() : -1, info.exists() ? info.lastModified() : QDateTime()};
}

}  // namespace

struct IniFile::Parsed {
  Stamp stamp;
  CSimpleIniA doc;
};

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}
IniFile::~IniFile() = default;

const IniFile::Parsed& IniFile::Current() const {
  const Stamp now = StampOf(fileName_);
  if (!parsed_ || !(parsed_->stamp == now)) {
    auto fresh = std::make_unique<Parsed>();
    fresh->stamp = now;
    Load(fileName_, fresh->doc);
    parsed_ = std::move(fresh);
  }
  return *parsed_;
}

bool IniFile::SectionExists(const QString& section) const {
  return Current().doc.GetSection(U8(section).constData()) != nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const char* v = Current().doc.GetValue(U8(section).constData(), U8(key).constData(), nullptr);
  return v ? Q(v) : defaultValue;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  const CSimpleIniA& doc = Current().doc;
  CSimpleIniA::TNamesDepend keys;
  if (!doc.GetAllKeys(U8(section).constData(), keys)) return {};
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList lines;
  for (const auto& k : keys)
    lines << Q(k.pItem) + '=' + Q(doc.GetValue(U8(section).constData(), k.pItem, ""));
  return lines;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  CSimpleIniA doc;
  if (QFile::exists(fileName_) && !Load(fileName_, doc))
    throw orvo::Error(QStringLiteral("Não foi possível ler o arquivo \"%1\"").arg(fileName_));
  doc.SetValue(U8(section).constData(), U8(key).constData(), U8(value).constData());
  std::string out;
  doc.SetSpaces(false);  // key=value, as the files are written by hand
  doc.Save(out);
  QSaveFile f(fileName_);
  if (!f.open(QIODevice::WriteOnly) || f.write(out.data(), qint64(out.size())) != qint64(out.size()) ||
      !f.commit())
    throw orvo::Error(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(fileName_, f.errorString()));
  parsed_.reset();
}

}  // namespace ini
