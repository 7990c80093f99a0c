#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ini {

// A settings file of sections in square brackets and key=value lines, in UTF-8 or (when it is not
// valid UTF-8) Latin-1. Section and key names are matched without regard to letter case and
// entries keep the order of the file. Reads see the file as it is on disk: it is parsed again only
// when its size or modification time has changed since the last read.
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
  // Writes one entry and changes nothing else in the file: the value of the key's entry (the last,
  // when the key repeats) is replaced, or a key=value line is added after the section's last entry,
  // or the section is added at the end. The new text takes the file's encoding and line ending;
  // the file is replaced as a whole only once written. A missing file is created. Raises
  // orvo::Error, and leaves the file as it was, when it cannot be read or written, is not text,
  // or cannot hold the text (a line break, a character its encoding lacks).
  void WriteString(const QString& section, const QString& key, const QString& value);

 private:
  struct Parsed;
  const Parsed& Current() const;

  QString fileName_;
  mutable std::unique_ptr<Parsed> parsed_;
};

}  // namespace ini
