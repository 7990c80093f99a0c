#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

TEST(IniFile, ReadsSeeTheFileAsItIsNowAndWritesKeepTheRest) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.ini");
  const ini::IniFile file(path);
  EXPECT_FALSE(file.SectionExists("A"));
  EXPECT_EQ(file.ReadString("A", "k", "padrão"), "padrão");

  Write(path, "; comentário\n[A]\nZeta=1\nalfa=2\n");
  EXPECT_TRUE(file.SectionExists("a"));
  EXPECT_EQ(file.ReadString("a", "ZETA", {}), "1");
  EXPECT_EQ(file.ReadSectionValues("A"), QStringList({"Zeta=1", "alfa=2"}));  // file order

  // Rewritten by someone else, with a different length: the same object reads the new text.
  Write(path, "[A]\nZeta=mudou\n");
  EXPECT_EQ(file.ReadString("A", "Zeta", {}), "mudou");
  EXPECT_EQ(file.ReadSectionValues("A"), QStringList({"Zeta=mudou"}));

  // Written through another object: other entries and comments stay.
  Write(path, "; comentário\n[A]\nZeta=1\n[B]\nx=y\n");
  ini::IniFile(path).WriteString("A", "Nova", "Ação");
  EXPECT_EQ(file.ReadString("A", "nova", {}), "Ação");
  EXPECT_EQ(file.ReadString("B", "x", {}), "y");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("; comentário\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Nova=Ação\n")) << text.toStdString();
}

}  // namespace
