/*
 * Reads and writes the layout file through ini::IniFile, with no state of its own: each call opens
 * the file by its path again. Read splits each of the three sections into name and value entries,
 * and SheetNames keeps only the tab-sheet names. WriteSheet writes a single TABSHEET entry, while
 * TooLarge and IsSheetName are checks made before a file or name is used.
 */
#include "forms/standard/layoutfile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/ini/inifile.h"

namespace layoutfile {

namespace {

std::vector<Entry> EntriesOf(const ini::IniFile& file, const QString& section) {
  std::vector<Entry> entries;
  // Lines of key=value: the key ends at the first "=", the value is the rest of the line.
  for (const QString& line : file.ReadSectionValues(section)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line with no "=" becomes a name with an empty value, and a value may itself hold "=":
    // "Aba=Dados=x" gives name "Aba" and value "Dados=x".
    entries.push_back(eq < 0 ? Entry{line, QString()} : Entry{line.left(eq), line.mid(eq + 1)});
  }
  return entries;
}

}  // namespace

bool TooLarge(const QString& path) {
  const QFileInfo file(path);
  // A missing file counts as not too large.
  return file.exists() && file.size() > kMaxSize;
}

Contents Read(const QString& path) {
  const ini::IniFile file(path);
  return {EntriesOf(file, kLabels), EntriesOf(file, kMasks), EntriesOf(file, kSheets)};
}

QStringList SheetNames(const QString& path) {
  QStringList names;
  for (const Entry& e : EntriesOf(ini::IniFile(path), kSheets)) names << e.name;
  return names;
}

void WriteSheet(const QString& path, const QString& name, const QString& title) {
  ini::IniFile(path).WriteString(kSheets, name, title);
}

bool IsSheetName(const QString& name) {
  // Built once and shared by every call: "_Aba1" matches, while "1Aba" and "Aba 1" do not.
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return identifier.match(name).hasMatch();
}

}  // namespace layoutfile
