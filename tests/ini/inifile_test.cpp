/*
 * Tests ini::IniFile against a real file in a temporary folder. Each read must see the file as it
 * is at that moment, even when something else rewrote it. Each write must change only the entry it
 * names and keep comments, order, encoding, line endings and a leading byte-order mark. A write
 * that cannot be represented must throw orvo::Error naming the path and leave the bytes untouched.
 * Write puts raw bytes on disk and Read fetches them back, so the checks compare exact bytes
 * rather than parsed values.
 */
#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/error.h"

namespace {

// Writes the bytes unconverted and replaces earlier content, so each case sets the exact encoding
// and line endings. ASSERT_TRUE inside a void helper returns only from the helper, not from the
// test.
void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

TEST(IniFile, ReadsSeeTheFileAsItIsNowAndWritesKeepTheRest) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.ini");
  // Built before the file exists, so the first reads return the default. The same const object is
  // reused after every rewrite below, so its reads must reflect the file at the time of each call.
  const ini::IniFile file(path);
  EXPECT_FALSE(file.SectionExists("A"));
  EXPECT_EQ(file.ReadString("A", "k", "padrão"), "padrão");

  Write(path, "; comentário\n[A]\nZeta=1\nalfa=2\n");
  // Section and key names match regardless of case: "a" finds [A] and "ZETA" finds Zeta.
  EXPECT_TRUE(file.SectionExists("a"));
  EXPECT_EQ(file.ReadString("a", "ZETA", {}), "1");
  // The values come back as raw key=value lines. The comment above [A] is not part of the section.
  EXPECT_EQ(file.ReadSectionValues("A"), QStringList({"Zeta=1", "alfa=2"}));  // file order

  // Rewritten by someone else, with a different length: the same object reads the new text.
  Write(path, "[A]\nZeta=mudou\n");
  // The new text is shorter than the old one, and the expected value shows that the read parses
  // the current bytes.
  EXPECT_EQ(file.ReadString("A", "Zeta", {}), "mudou");
  EXPECT_EQ(file.ReadSectionValues("A"), QStringList({"Zeta=mudou"}));

  // Written through another object: other entries and comments stay.
  Write(path, "; comentário\n[A]\nZeta=1\n[B]\nx=y\n");
  // A temporary second object does the write. The first object, which never saw it, must still
  // find the new key and the untouched [B] entry.
  ini::IniFile(path).WriteString("A", "Nova", "Ação");
  EXPECT_EQ(file.ReadString("A", "nova", {}), "Ação");
  EXPECT_EQ(file.ReadString("B", "x", {}), "y");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // The leading comment stays byte-for-byte at the start, and the new pair is written with no
  // blanks around =.
  EXPECT_TRUE(text.startsWith("; comentário\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Nova=Ação\n")) << text.toStdString();
}

}  // namespace

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// A hand-written file: text before the first section, a line without "=", blanks around "=",
// a duplicate key, comments inside and at the end, another section after.
const QByteArray kHandWritten =
    "; cabe\xc3\xa7"
    "alho\n"
    "linha solta sem igual\n"
    "[LABELS]\n"
    "Label1 = C\xc3\xb3"
    "d.:\n"
    "label1=Duplicada\n"
    "# coment\xc3\xa1rio\n"
    "[TABSHEET]\n"
    "tbsA = Primeira\n"
    "\n"
    "; fim da se\xc3\xa7\xc3\xa3o\n"
    "[OUTRA]\n"
    "x=y\n"
    "; coment\xc3\xa1rio no fim\n";

// Converts every LF, so the sample and its expected result can be checked with CRLF endings.
QByteArray Crlf(QByteArray text) { return text.replace("\n", "\r\n"); }
QByteArray Latin1(const QByteArray& utf8) { return QString::fromUtf8(utf8).toLatin1(); }

}  // namespace

TEST(IniFile, WritingAnEntryChangesThatEntryOnlyInTheFilesOwnEncodingAndLineEnding) {
  const QByteArray afterTbsA = "tbsA = Primeira\n";
  // at is the offset just past the tbsA line, the last entry of [TABSHEET]. The blank line and
  // comment after it are not entries, so this is where an appended entry must land.
  const qsizetype at = kHandWritten.indexOf(afterTbsA) + afterTbsA.size();
  const QByteArray withNew = QByteArray(kHandWritten).insert(at, "tbsB=Endere\xc3\xa7o\n");
  struct Case {
    const char* what;
    QByteArray before;  // "<ausente>": no file
    const char *section, *key, *value;
    QByteArray after;
  };
  // Some section and key names differ in case from the file, to show that matching ignores case.
  // The "[ t ]" case shows that a header with blanks still counts as section T. There the entry
  // goes after the last entry of the last part, before the trailing blank line.
  const Case cases[] = {
      {"appended after the section's last entry", kHandWritten, "TABSHEET", "tbsB", "Endereço", withNew},
      {"CRLF stays CRLF", Crlf(kHandWritten), "TABSHEET", "tbsB", "Endereço", Crlf(withNew)},
      {"Latin-1 stays Latin-1", Latin1(kHandWritten), "TABSHEET", "tbsB", "Endereço", Latin1(withNew)},
      {"Latin-1 and CRLF", Crlf(Latin1(kHandWritten)), "tabsheet", "tbsB", "Endereço", Crlf(Latin1(withNew))},
      {"the last of duplicate keys is the one replaced, its blanks kept", kHandWritten, "labels", "LABEL1",
       "Novo", QByteArray(kHandWritten).replace("label1=Duplicada", "label1=Novo")},
      {"a key with blanks around = is replaced in place", kHandWritten, "TABSHEET", "tbsa", "Trocada",
       QByteArray(kHandWritten).replace("tbsA = Primeira", "tbsA = Trocada")},
      {"a missing section is appended", "[A]\r\nk=v", "B", "k2", "v2", "[A]\r\nk=v\r\n[B]\r\nk2=v2\r\n"},
      {"no final line ending stays so", "[T]\nk=v", "T", "k2", "v2", "[T]\nk=v\nk2=v2"},
      {"a section without entries", "[T]\r\n", "T", "k", "v", "[T]\r\nk=v\r\n"},
      {"a section in two parts: the last part", "[T]\na=1\n[X]\n[ t ]\nb=2\n\n", "T", "c", "3",
       "[T]\na=1\n[X]\n[ t ]\nb=2\nc=3\n\n"},
      {"a UTF-8 mark stays", "\xef\xbb\xbf[T]\nk=v\n", "T", "k2", "ç", "\xef\xbb\xbf[T]\nk=v\nk2=\xc3\xa7\n"},
      {"a new file", "<ausente>", "TABSHEET", "tbsB", "Nova", "[TABSHEET]\ntbsB=Nova\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("FTeste_conf.afa");
    // For the no-file case nothing is written, so WriteString has to create the file.
    if (c.before != "<ausente>") Write(path, c.before);
    ini::IniFile file(path);
    ASSERT_NO_THROW(file.WriteString(c.section, c.key, QString::fromUtf8(c.value)));
    EXPECT_EQ(Read(path), c.after);
    // Reading back through the same object must return the value as written, in whatever encoding
    // the file uses.
    EXPECT_EQ(file.ReadString(c.section, c.key, {}), QString::fromUtf8(c.value));
  }
}

TEST(IniFile, WhatCannotBeWrittenFaithfullyIsRefusedAndTheFileStays) {
  struct Case {
    const char* what;
    QByteArray before;
    const char *key, *value;
  };
  // Each value would change the file's meaning or could not be encoded. A line break would start
  // new lines such as a section header, = in the key would split the pair elsewhere, and the
  // sample emoji has no Latin-1 form.
  const Case cases[] = {
      {"a line break in the value", kHandWritten, "tbsB", "Uma\n[LABELS]\nLabel1=Outra"},
      {"a carriage return in the value", kHandWritten, "tbsB", "Uma\rDuas"},
      {"an = in the key", kHandWritten, "tbs=B", "Uma"},
      {"a character Latin-1 has not, in a Latin-1 file", Latin1(kHandWritten), "tbsB",
       "Guia \xf0\x9f\x98\x80"},
      {"a file that is not text", QByteArray("[TABSHEET]\n\0\0\xff\xfe", 16), "tbsB", "Uma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("FTeste_conf.afa");
    Write(path, c.before);
    try {
      ini::IniFile(path).WriteString("TABSHEET", QString::fromUtf8(c.key), QString::fromUtf8(c.value));
      // Reaching this line means WriteString returned instead of throwing.
      ADD_FAILURE() << "written";
    } catch (const orvo::Error& e) {
      EXPECT_TRUE(orvo::MessageOf(e).contains(path)) << orvo::MessageOf(e).toStdString();
    }
    // The file must keep its exact bytes even though the write failed.
    EXPECT_EQ(Read(path), c.before);
  }
}
