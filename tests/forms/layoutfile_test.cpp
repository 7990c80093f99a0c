/*
 * Tests how layout files are read and written. They check the three sections read from
 * hand-written files, the writing of one sheet line that keeps every other byte, writes the file
 * cannot hold leaving it untouched, the size limit and the rule for sheet names. Each case builds
 * its own file in a fresh temporary directory, makes one layoutfile call, and compares the result
 * with expected entries or exact bytes.
 */
#include "forms/standard/layoutfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/error.h"

namespace {

using layoutfile::Contents;
using layoutfile::Entry;

// Creates or truncates the file; on an open failure the fatal assertion returns from this helper
// only, so the calling test goes on.
void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// A file that cannot be opened yields a marker that no case expects, so a missing or unreadable
// file fails the comparison instead of matching empty bytes.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Used only in failure messages, as for example "[Label1|Nome][btNovo|Incluir]", so a mismatch
// shows both names and values in order.
std::string Show(const std::vector<Entry>& entries) {
  std::string s;
  for (const Entry& e : entries) s += "[" + e.name.toStdString() + "|" + e.value.toStdString() + "]";
  return s;
}

TEST(LayoutFile, ReadsTheThreeSectionsOfHandWrittenFiles) {
  struct Case {
    const char* what;
    QByteArray text;  // nullptr-like "<none>": no file at all
    Contents expected;
  };
  // Expected contents are given as labels, masks, sheets; each list keeps file order, and the
  // key's spelling from its first appearance, as in the twice-given Label1 case.
  const Case cases[] = {
      {"no file", "<none>", {}},
      {"empty file", "", {}},
      {"only other sections", "[OUTRA]\nLabel1=x\n[CONFIGURACAO]\nDatabase=a.fdb\n", {}},
      {"each section, in file order",
       "[TABSHEET]\ntbsB=Segunda\ntbsA=Primeira\n[LABELS]\nLabel1=C\xc3\xb3"
       "d.:\nbtNovo=Incluir\n"
       "[DBEDITMASK]\ndbPadrao=999;0;_\n",
       {{{"Label1", "Cód.:"}, {"btNovo", "Incluir"}},
        {{"dbPadrao", "999;0;_"}},
        {{"tbsB", "Segunda"}, {"tbsA", "Primeira"}}}},
      {"section and key names in any case, blanks around them",
       "[ labels ]\n  Label1 =  Nome  \n[TabSheet]\ntbsX\t=\tGuia\n",
       {{{"Label1", "Nome"}}, {}, {{"tbsX", "Guia"}}}},
      {"a title that holds \"=\" keeps it",
       "[TABSHEET]\ntsObs=Observações = notas\n",
       {{}, {}, {{"tsObs", "Observações = notas"}}}},
      {"an empty value",
       "[LABELS]\nLabel1=\n[DBEDITMASK]\ndbPadrao=\n[TABSHEET]\ntbsVazia=\n",
       {{{"Label1", ""}}, {{"dbPadrao", ""}}, {{"tbsVazia", ""}}}},
      {"a key given twice counts once, with its last value",
       "[LABELS]\nLabel1 = Cód.:\nbtNovo=Incluir\nlabel1=Código:\n",
       {{{"Label1", "Código:"}, {"btNovo", "Incluir"}}, {}, {}}},
      {"comments, blank lines, a line without \"=\" and text before the first section",
       "; leiaute\nsolto=1\n[LABELS]\n; comentário\n\nlinha sem igual\n# outro\nLabel1=Nome\n",
       {{{"Label1", "Nome"}}, {}, {}}},
      {"Windows line endings and Latin-1 text",
       "[LABELS]\r\nLabel1=C\xf3"
       "d.:\r\n[TABSHEET]\r\ntbsA=A\xe7\xe3o\r\n",
       {{{"Label1", "Cód.:"}}, {}, {{"tbsA", "Ação"}}}},
      {"a UTF-8 byte order mark", "\xef\xbb\xbf[TABSHEET]\ntbsA=Ação\n", {{}, {}, {{"tbsA", "Ação"}}}},
      {"a section given twice is read as one",
       "[LABELS]\nLabel1=a\n[TABSHEET]\ntbsA=A\n[LABELS]\nLabel5=b\n",
       {{{"Label1", "a"}, {"Label5", "b"}}, {}, {{"tbsA", "A"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("FTeste_conf.afa");
    if (c.text != "<none>") Write(path, c.text);
    const Contents read = layoutfile::Read(path);
    EXPECT_EQ(read.labels, c.expected.labels) << Show(read.labels);
    EXPECT_EQ(read.masks, c.expected.masks) << Show(read.masks);
    EXPECT_EQ(read.sheets, c.expected.sheets) << Show(read.sheets);
    std::vector<QString> names;
    for (const Entry& e : c.expected.sheets) names.push_back(e.name);
    // SheetNames must return exactly the sheet names of the same file, in Read's order.
    EXPECT_EQ(layoutfile::SheetNames(path), QStringList(names.begin(), names.end()));
    // Every file here is far below the size limit.
    EXPECT_FALSE(layoutfile::TooLarge(path));
  }
}

// Expected bytes show the rules: the new line goes after the section's last entry, ahead of its
// trailing comment; an existing name matches case-insensitively and keeps its spelling and blanks;
// the line ending and the Latin-1 encoding follow what the file already uses.
TEST(LayoutFile, WritesOneSheetLineAndKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    QByteArray before;  // "<none>": no file
    const char* name;
    const char* title;
    QByteArray after;
  };
  const Case cases[] = {
      {"a new file", "<none>", "tbs0305031", "Endereço", "[TABSHEET]\ntbs0305031=Endereço\n"},
      {"after the section's last entry, before its comment and the next section",
       "; leiaute\n[TABSHEET]\ntbsA = Primeira\n; fim das guias\n\n[OUTRA]\nx=y\n", "tbsB", "Segunda",
       "; leiaute\n[TABSHEET]\ntbsA = Primeira\ntbsB=Segunda\n; fim das guias\n\n[OUTRA]\nx=y\n"},
      {"the section added at the end", "[LABELS]\nLabel1=Nome", "tbsA", "Guia",
       "[LABELS]\nLabel1=Nome\n[TABSHEET]\ntbsA=Guia\n"},
      {"a name already there: its value replaced, blanks kept", "[TABSHEET]\ntbsA = Velha\ntbsB=B\n", "TBSA",
       "Nova", "[TABSHEET]\ntbsA = Nova\ntbsB=B\n"},
      {"blanks of the title kept, and a title with \"=\"", "[TABSHEET]\r\n", "tbsA", "  a = b  ",
       "[TABSHEET]\r\ntbsA=  a = b  \r\n"},
      {"a Latin-1 file stays Latin-1", "[TABSHEET]\ntbsA=A\xe7\xe3o\n", "tbsB", "Endereço",
       "[TABSHEET]\ntbsA=A\xe7\xe3o\ntbsB=Endere\xe7o\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("FTeste_conf.afa");
    if (c.before != "<none>") Write(path, c.before);
    // Names and titles come from UTF-8 literals, so "Endereço" reaches WriteSheet as real
    // characters and is encoded back as one Latin-1 byte in the Latin-1 case.
    layoutfile::WriteSheet(path, QString::fromUtf8(c.name), QString::fromUtf8(c.title));
    EXPECT_EQ(Bytes(path), c.after) << Bytes(path).toStdString();
  }
}

// Each case gives input the file cannot hold: a line break, a character outside Latin-1 for a
// Latin-1 file, or a file with a NUL byte. The explicit length of 12 keeps the NUL in that case's
// bytes.
TEST(LayoutFile, AWriteTheFileCannotHoldLeavesItAsItWas) {
  struct Case {
    const char* what;
    QByteArray before;
    QString name, title;
  };
  const Case cases[] = {
      {"a line break in the title", "[TABSHEET]\ntbsA=A\n", "tbsB", "duas\nlinhas"},
      {"a character Latin-1 lacks", "[TABSHEET]\ntbsA=A\xe7\xe3o\n", "tbsB", "€"},
      {"not text", QByteArray("[TABSHEET]\0\n", 12), "tbsB", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("FTeste_conf.afa");
    Write(path, c.before);
    EXPECT_THROW(layoutfile::WriteSheet(path, c.name, c.title), orvo::Error);
    // The failed write must leave every byte in place, not a partly written file.
    EXPECT_EQ(Bytes(path), c.before);
  }
}

// A missing file is not too large; kMaxSize bytes is still allowed and kMaxSize + 1 is the first
// size refused.
TEST(LayoutFile, AFileLargerThanALayoutIsTooLarge) {
  QTemporaryDir dir;
  const QString path = dir.filePath("FTeste_conf.afa");
  EXPECT_FALSE(layoutfile::TooLarge(path));  // none at all
  Write(path, QByteArray(layoutfile::kMaxSize, ';'));
  EXPECT_FALSE(layoutfile::TooLarge(path));
  Write(path, QByteArray(layoutfile::kMaxSize + 1, ';'));
  EXPECT_TRUE(layoutfile::TooLarge(path));
}

// Accepted names start with an ASCII letter or underscore followed by letters, digits or
// underscores; an empty name, a leading digit, punctuation, a blank and a non-ASCII letter are all
// refused.
TEST(LayoutFile, ASheetIsNamedByAPlainIdentifier) {
  for (const char* name : {"tbs0305031", "tsObs", "_x", "A", "tbs_1"})
    EXPECT_TRUE(layoutfile::IsSheetName(name)) << name;
  for (const char* name : {"", "1tbs", "tbs-1", "tbs 1", "guia.nova", "tbsÇ", "tbs="})
    EXPECT_FALSE(layoutfile::IsSheetName(QString::fromUtf8(name))) << name;
}

}  // namespace
