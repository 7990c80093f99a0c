#include "platform/ini/inifile.h"

#include <QFile>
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
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) bytes = QString::fromLatin1(bytes).toUtf8();
  return doc.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
}

QByteArray U8(const QString& s) { return s.toUtf8(); }
QString Q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

bool IniFile::SectionExists(const QString& section) const {
  CSimpleIniA doc;
  Load(fileName_, doc);
  return doc.GetSection(U8(section).constData()) != nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  CSimpleIniA doc;
  Load(fileName_, doc);
  const char* v = doc.GetValue(U8(section).constData(), U8(key).constData(), nullptr);
  return v ? Q(v) : defaultValue;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  CSimpleIniA doc;
  Load(fileName_, doc);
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
}

}  // namespace ini
