// A settings or layout file of any content, read the way the program reads opcoes.txt and the
// windows' layout files.

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "platform/ini/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const QString path = dir.filePath(QStringLiteral("opcoes.txt"));
  {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const ini::IniFile file(path);
  for (const char* key : {"Database", "DriverID", "User_Name", "Password", "CharacterSet", "Server"})
    (void)file.ReadString(QStringLiteral("CONFIGURACAO"), QString::fromLatin1(key), QString());
  for (const char* section : {"LABELS", "DBEDITMASK", "TABSHEET"}) {
    const QString name = QString::fromLatin1(section);
    if (!file.SectionExists(name)) continue;
    for (const QString& line : file.ReadSectionValues(name))
      (void)file.ReadString(name, line.section('=', 0, 0), QString());
  }
  return 0;
}
