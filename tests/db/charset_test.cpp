// Text in the database's character sets: the rule for NONE columns in both directions, and the
// single-byte sets, which refuse a character they lack instead of writing "?".

#include "platform/db/charset.h"

#include <gtest/gtest.h>

namespace {

namespace cs = db::charset;

TEST(CharacterSets, NoneBytesReadAsUtf8WhenTheyAreAndAsWindows1252Otherwise) {
  struct Case {
    QByteArray bytes;
    QString text;
    bool windows1252;
  };
  const Case cases[] = {
      {"JOSE", "JOSE", false},
      {"JOS\xC3\x89", "JOSÉ", false},
      {"JOS\xC9", "JOSÉ", true},
      {"\x80 \x93x\x94 \x96 \x85", "€ “x” – …", true},
      {"\x81\x8D\x8F\x90\x9D", QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"), true},  // unassigned
      {"\xEF\xBB\xBFx", QChar(0xFEFF) + QString("x"), false},  // a byte order mark is a character
      {"\xC3", "Ã", true},                                     // a cut UTF-8 sequence
      {"", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.toHex().toStdString());
    EXPECT_EQ(cs::Decode(k.bytes, cs::kNone), k.text);
    EXPECT_EQ(cs::ReadsAsWindows1252(k.bytes), k.windows1252);
  }
}

TEST(CharacterSets, AChangedNoneValueKeepsTheEncodingOfTheValueItReplacesWhenItReadsBack) {
  struct Case {
    QString text;
    bool replacedWasWindows1252;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"JOÃO", true, "JO\xC3O"},        {"JOÃO", false, "JO\xC3\x83O"},
      {"10€…", true, "10\x80\x85"},     {"Ω", true, "\xCE\xA9"},  // Windows-1252 has no omega: UTF-8
      {"Ã©", true, "\xC3\x83\xC2\xA9"},  // its Windows-1252 bytes would read back as "é": UTF-8
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    const QByteArray bytes = cs::EncodeNone(k.text, k.replacedWasWindows1252);
    EXPECT_EQ(bytes.toHex(' ').toStdString(), k.bytes.toHex(' ').toStdString());
    EXPECT_EQ(cs::Decode(bytes, cs::kNone), k.text) << "it reads back as written";
  }
}

TEST(CharacterSets, SingleByteSetsRefuseACharacterTheyLack) {
  struct Case {
    unsigned id;
    QString text;
    std::optional<QByteArray> bytes;
  };
  const Case cases[] = {
      {cs::kWin1252, "ção €“”–…", QByteArray("\xE7\xE3o \x80\x93\x94\x96\x85")},
      {cs::kWin1252, "Ω", std::nullopt},
      {cs::kIso8859_1, "ção", QByteArray("\xE7\xE3o")},
      {cs::kIso8859_1, "10€", std::nullopt},
      {cs::kAscii, "abc", QByteArray("abc")},
      {cs::kAscii, "é", std::nullopt},
      {51 /* WIN1250 */, "Łódź", QByteArray("\xA3\xF3\x64\x9F")},
      {51, "€Ω", std::nullopt},
      {cs::kUtf8, "Ω😀", QByteArray("\xCE\xA9\xF0\x9F\x98\x80")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString() + " in " + cs::NameOf(k.id).toStdString());
    EXPECT_EQ(cs::Encode(k.text, k.id), k.bytes);
    if (k.bytes) {
      EXPECT_EQ(cs::Decode(*k.bytes, k.id), k.text);
    }
  }
  EXPECT_EQ(cs::IdOf("win1252"), cs::kWin1252);
  EXPECT_EQ(cs::IdOf(""), cs::kNone);
  EXPECT_EQ(cs::IdOf("UTF-8"), cs::kUtf8);
  EXPECT_EQ(cs::IdOf("KLINGON"), std::nullopt);
}

}  // namespace
