#include "platform/ini/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <vector>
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
  if (!QByteArrayView(bytes).isValidUtf8()) bytes = QString::fromLatin1(bytes).toUtf8();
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

namespace {

// One line of a file as bytes: where its text starts and ends, and the length of its line ending.
struct Line {
  qsizetype begin, end, eol;
};

std::vector<Line> SplitLines(const QByteArray& bytes) {
  std::vector<Line> lines;
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qsizetype nl = bytes.indexOf('\n', at);
    if (nl < 0) {
      lines.push_back({at, bytes.size(), 0});
      break;
    }
    const bool cr = nl > at && bytes[nl - 1] == '\r';
    lines.push_back({at, cr ? nl - 1 : nl, cr ? 2 : 1});
    at = nl + 1;
  }
  return lines;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

QByteArray Trimmed(const QByteArray& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

// Names are compared as the reader compares them: ASCII letters without regard to case.
bool SameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The section a header line opens, or nothing when the line is no header.
std::optional<QByteArray> SectionOf(const QByteArray& line) {
  const QByteArray text = Trimmed(line);
  if (!text.startsWith('[')) return std::nullopt;
  const qsizetype close = text.indexOf(']');
  if (close < 0) return std::nullopt;
  return Trimmed(text.mid(1, close - 1));
}

bool IsComment(const QByteArray& line) {
  const QByteArray text = Trimmed(line);
  return text.startsWith(';') || text.startsWith('#');
}

// Where the value of an entry line starts (after "=" and the blanks that follow it), or -1 when
// the line is no entry of `key`.
qsizetype ValueStart(const QByteArray& line, const QByteArray& key) {
  if (IsComment(line)) return -1;
  const qsizetype eq = line.indexOf('=');
  if (eq < 0 || !SameName(Trimmed(line.left(eq)), key)) return -1;
  qsizetype v = eq + 1;
  while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
  return v;
}

}  // namespace

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const auto fail = [this](const QString& why) {
    throw orvo::Error(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(fileName_, why));
  };
  for (const QString& text : {section, key, value})
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0)))
      fail(QStringLiteral("o texto a gravar tem uma quebra de linha."));
  if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || key.contains(QLatin1Char('=')) ||
      section.contains(QLatin1Char(']')))
    fail(QStringLiteral("seção ou chave inválida."));

  QByteArray bytes;
  if (QFile::exists(fileName_)) {
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly))
      throw orvo::Error(
          QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(fileName_, f.errorString()));
    bytes = f.readAll();
  }
  // Only the one entry changes: every other byte stays, and the new text is written in the file's
  // own encoding (UTF-8, or Latin-1 for text that is not UTF-8) with its own line ending.
  if (bytes.contains('\0')) fail(QStringLiteral("o arquivo não é um arquivo de texto."));
  const bool latin1 = !QByteArrayView(bytes).isValidUtf8();
  const auto encode = [&](const QString& text) {
    if (!latin1) return text.toUtf8();
    for (const char32_t c : text.toUcs4())
      if (c > 0xFF)
        fail(QStringLiteral("o caractere \"%1\" não cabe na codificação do arquivo (Latin-1).")
                 .arg(QString::fromUcs4(&c, 1)));
    return text.toLatin1();
  };
  const QByteArray sectionBytes = encode(section.trimmed());
  const QByteArray keyBytes = encode(key.trimmed());
  const QByteArray entry = keyBytes + '=' + encode(value);
  const std::vector<Line> lines = SplitLines(bytes);
  const QByteArray eol = !lines.empty() && lines.front().eol == 2 ? "\r\n" : "\n";

  // The last entry of the key in any part of the section is the one the reader takes; without one,
  // the entry goes after the last line of the section's last part that is neither blank nor a
  // comment.
  bool inSection = false;
  qsizetype replaceFrom = -1, replaceTo = -1;
  const Line* appendAfter = nullptr;
  for (const Line& l : lines) {
    QByteArray text = bytes.mid(l.begin, l.end - l.begin);
    if (l.begin == 0 && text.startsWith("\xef\xbb\xbf")) text.remove(0, 3);  // the UTF-8 mark
    if (const auto name = SectionOf(text)) {
      inSection = SameName(*name, sectionBytes);
      if (inSection) appendAfter = &l;
      continue;
    }
    if (!inSection) continue;
    if (const qsizetype v = ValueStart(text, keyBytes); v >= 0) {
      replaceFrom = l.begin + v;
      replaceTo = l.end;
    }
    if (!Trimmed(text).isEmpty() && !IsComment(text)) appendAfter = &l;
  }

  QByteArray out = bytes;
  if (replaceFrom >= 0) {
    out.replace(replaceFrom, replaceTo - replaceFrom, encode(value));
  } else if (appendAfter) {
    const qsizetype at = appendAfter->end + appendAfter->eol;
    out.insert(at, appendAfter->eol ? entry + eol : eol + entry);
  } else {
    if (!out.isEmpty() && !out.endsWith('\n')) out += eol;
    out += '[' + sectionBytes + ']' + eol + entry + eol;
  }

  QSaveFile f(fileName_);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) fail(f.errorString());
  parsed_.reset();
}

}  // namespace ini
