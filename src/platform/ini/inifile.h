#pragma once

#include <QString>
#include <QStringList>

namespace ini {

// A settings file of sections in square brackets and key=value lines. Section and key names are
// matched without regard to letter case, entries keep the order of the file, and writing keeps
// the file's other sections, entries and comments. Every call reads the file as it is on disk.
class IniFile {
 public:
  explicit IniFile(QString fileName) : fileName_(std::move(fileName)) {}

  const QString& FileName() const { return fileName_; }
  bool SectionExists(const QString& section) const;
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // The section's entries as key=value lines, in file order.
  QStringList ReadSectionValues(const QString& section) const;
  // Writes one entry, creating the file when it is missing; raises orvo::Error on failure.
  void WriteString(const QString& section, const QString& key, const QString& value);

 private:
  QString fileName_;
};

}  // namespace ini
