#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ini {

// A settings file of sections in square brackets and key=value lines. Section and key names are
// matched without regard to letter case, entries keep the order of the file, and writing keeps
// the file's other sections, entries and comments. Reads see the file as it is on disk: it is
// parsed again only when its size or modification time has changed since the last read.
class IniFile {
 public:
  explicit IniFile(QString fileName);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& FileName() const { return fileName_; }
  bool SectionExists(const QString& section) const;
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // The section's entries as key=value lines, in file order.
  QStringList ReadSectionValues(const QString& section) const;
  // Writes one entry, creating the file when it is missing; raises orvo::Error on failure.
  void WriteString(const QString& section, const QString& key, const QString& value);

 private:
  struct Parsed;
  const Parsed& Current() const;

  QString fileName_;
  mutable std::unique_ptr<Parsed> parsed_;
};

}  // namespace ini
