#include "platform/db/charset.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace db::charset {

namespace {

struct Known {
  unsigned id;
  const char* firebird;  // the engine's name
  const char* codec;     // the codec's name, for the sets read through Qt's converters
};

// The character sets this layer reads with a table of its own (NONE, ASCII, ISO8859_1, WIN1252,
// the Unicode ones) and the single-byte ones it reads through Qt's converters.
constexpr Known kKnown[] = {
    {kNone, "NONE", nullptr},          {kOctets, "OCTETS", nullptr},
    {kAscii, "ASCII", nullptr},        {kUnicodeFss, "UNICODE_FSS", nullptr},
    {kUtf8, "UTF8", nullptr},          {kIso8859_1, "ISO8859_1", nullptr},
    {22, "ISO8859_2", "ISO-8859-2"},   {23, "ISO8859_3", "ISO-8859-3"},
    {34, "ISO8859_4", "ISO-8859-4"},   {35, "ISO8859_5", "ISO-8859-5"},
    {37, "ISO8859_7", "ISO-8859-7"},   {39, "ISO8859_9", "ISO-8859-9"},
    {40, "ISO8859_13", "ISO-8859-13"}, {51, "WIN1250", "windows-1250"},
    {52, "WIN1251", "windows-1251"},   {kWin1252, "WIN1252", nullptr},
    {54, "WIN1253", "windows-1253"},   {55, "WIN1254", "windows-1254"},
    {58, "WIN1255", "windows-1255"},   {59, "WIN1256", "windows-1256"},
    {60, "WIN1257", "windows-1257"},   {65, "WIN1258", "windows-1258"},
};

const Known* Find(unsigned id) {
  for (const Known& k : kKnown)
    if (k.id == id) return &k;
  return nullptr;
}

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves unassigned stand for the control
// characters of the same number.
constexpr std::array<char16_t, 32> kWin1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWin1252(const char* data, qsizetype size) {
  QString text(size, Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kWin1252High[b - 0x80]) : QChar(char16_t(b));
  }
  return text;
}

std::optional<QByteArray> EncodeWin1252(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      bytes.append(char(u));
      continue;
    }
    const auto* at = std::find(kWin1252High.begin(), kWin1252High.end(), u);
    if (at == kWin1252High.end()) return std::nullopt;
    bytes.append(char(0x80 + (at - kWin1252High.begin())));
  }
  return bytes;
}

std::optional<QByteArray> EncodeSingleByte(const QString& text, char16_t highest) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() > highest) return std::nullopt;
    bytes.append(char(c.unicode()));
  }
  return bytes;
}

// UTF-8 exactly as it stands: a byte order mark is a character like any other.
QString DecodeUtf8(const char* data, qsizetype size, bool* valid = nullptr) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(QByteArrayView(data, size));
  if (valid) *valid = !decoder.hasError();
  return text;
}

}  // namespace

std::optional<unsigned> IdOf(const QString& name) {
  const QString n = name.trimmed().toUpper();
  if (n.isEmpty()) return kNone;
  if (n == QLatin1String("UTF-8")) return kUtf8;
  for (const Known& k : kKnown)
    if (n == QLatin1String(k.firebird)) return k.id;
  return std::nullopt;
}

QString NameOf(unsigned id) {
  const Known* k = Find(id);
  return k ? QString::fromLatin1(k->firebird) : QString::number(id);
}

int BytesPerChar(unsigned id) {
  switch (id) {
    case kUnicodeFss:
      return 3;
    case kUtf8:
    case 69:  // GB18030
      return 4;
    case 5:
    case 6:
    case 44:
    case 56:
    case 57:
    case 67:
    case 68:  // SJIS, EUCJ, KSC, BIG5, GB...
      return 2;
    default:
      return 1;
  }
}

QString Decode(const char* data, qsizetype size, unsigned id) {
  switch (id) {
    case kUtf8:
    case kUnicodeFss:
      return DecodeUtf8(data, size);
    case kNone: {
      bool valid = false;
      QString text = DecodeUtf8(data, size, &valid);
      return valid ? text : DecodeWin1252(data, size);
    }
    case kWin1252:
      return DecodeWin1252(data, size);
    default:
      break;
  }
  if (const Known* k = Find(id); k && k->codec) {
    QStringDecoder decoder(k->codec, QStringConverter::Flag::Stateless);
    if (decoder.isValid()) return decoder.decode(QByteArrayView(data, size));
  }
  return QString::fromLatin1(data, size);
}

std::optional<QByteArray> Encode(const QString& text, unsigned id) {
  switch (id) {
    case kUtf8:
    case kUnicodeFss:
    case kNone:
    case kOctets:
      return text.toUtf8();
    case kAscii:
      return EncodeSingleByte(text, 0x7F);
    case kIso8859_1:
      return EncodeSingleByte(text, 0xFF);
    case kWin1252:
      return EncodeWin1252(text);
    default:
      break;
  }
  if (const Known* k = Find(id); k && k->codec) {
    QStringEncoder encoder(k->codec, QStringConverter::Flag::Stateless);
    if (encoder.isValid()) {
      QByteArray bytes = encoder.encode(text);
      // A character the set lacks comes out as a substitute: it does not read back.
      if (encoder.hasError() || Decode(bytes, id) != text) return std::nullopt;
      return bytes;
    }
  }
  return EncodeSingleByte(text, 0xFF);
}

bool ReadsAsWindows1252(const QByteArray& bytes) {
  bool valid = false;
  DecodeUtf8(bytes.constData(), bytes.size(), &valid);
  return !valid;
}

QByteArray EncodeNone(const QString& text, bool replacedWasWindows1252) {
  if (replacedWasWindows1252) {
    // Only bytes that read back as this very text: Windows-1252 that happens to be valid UTF-8
    // would come back as other characters.
    if (std::optional<QByteArray> bytes = EncodeWin1252(text); bytes && Decode(*bytes, kNone) == text)
      return *bytes;
  }
  return text.toUtf8();
}

qsizetype CharCount(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++n)
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  return n;
}

}  // namespace db::charset
