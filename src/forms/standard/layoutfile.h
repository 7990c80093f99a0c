#pragma once

// The layout file of a registration window, <Name>_conf.afa: settings text with three sections,
// each optional and each read in file order.
//
//   [LABELS]      name of a control of the window = its new text
//   [DBEDITMASK]  name of a data-bound edit of the window = the edit mask of its field
//   [TABSHEET]    name of a new tab sheet = its title
//
// Section and key names are matched without regard to letter case; a key given twice counts once,
// with its last value. Other sections are kept but not read. The window applies what is read
// (the standard form's LoadIniConf); only TABSHEET entries are ever written, one at a time, and
// every other byte of the file stays as it was.

#include <QString>
#include <QStringList>
#include <vector>

namespace layoutfile {

inline const QString kLabels = QStringLiteral("LABELS");
inline const QString kMasks = QStringLiteral("DBEDITMASK");
inline const QString kSheets = QStringLiteral("TABSHEET");

// A layout file holds some captions, masks and tab sheets. One far larger than this is no layout:
// applying it would freeze the window (every entry may become a tab sheet) and take memory
// without bound, so it is neither read nor written.
constexpr qint64 kMaxSize = qint64(1) << 20;

struct Entry {
  QString name;
  QString value;
  bool operator==(const Entry&) const = default;
};

struct Contents {
  std::vector<Entry> labels;
  std::vector<Entry> masks;
  std::vector<Entry> sheets;
  bool operator==(const Contents&) const = default;
};

// True when the file exists and is larger than kMaxSize.
bool TooLarge(const QString& path);

// The entries of the three sections, in file order; a missing file or section has none. Names
// and values come without the blanks around them; a value may hold "=".
Contents Read(const QString& path);

// The names of the TABSHEET entries, in file order (those whose sheet could not be added too).
QStringList SheetNames(const QString& path);

// Writes the entry of a tab sheet into the TABSHEET section: its line is replaced when the name
// is there, otherwise added after the section's last entry (the section is added at the end
// when there is none, the file created when it is missing). Raises orvo::Error, leaving the file
// as it was, when it cannot be written or cannot hold the title (see ini::IniFile::WriteString).
void WriteSheet(const QString& path, const QString& name, const QString& title);

// Whether a TABSHEET entry may name a new tab sheet: a plain identifier.
bool IsSheetName(const QString& name);

}  // namespace layoutfile
