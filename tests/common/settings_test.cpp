// Where the settings are found, and where layout files are read and written.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "common/UFuncao.h"

namespace {

// Three settings places of the test's own: beside the executable, the user's and the system's.
class SettingsPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base_.isValid());
    for (const char* dir : {"exe", "user", "system"}) ASSERT_TRUE(QDir(base_.path()).mkdir(dir));
    SetSettingsPlaces({Dir("exe"), Dir("user"), Dir("system")});
  }
  void TearDown() override { SetExecutableDir(QString()); }

  QString Dir(const char* name) const { return base_.filePath(name) + '/'; }
  static void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir base_;
};

TEST_F(SettingsPlacesTest, TheFirstPlaceWithOpcoesIsTheSettingsFolder) {
  struct Case {
    const char* name;
    std::vector<const char*> holding;  // the places with an opcoes.txt
    const char* expected;              // the settings folder; nullptr: none found
  };
  const Case cases[] = {
      {"everywhere", {"exe", "user", "system"}, "exe"},
      {"user and system", {"user", "system"}, "user"},
      {"beside the executable and the system", {"exe", "system"}, "exe"},
      {"system only", {"system"}, "system"},
      {"nowhere", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* dir : {"exe", "user", "system"}) QFile::remove(Dir(dir) + "opcoes.txt");
    for (const char* dir : c.holding) Write(Dir(dir) + "opcoes.txt", "[CONFIGURACAO]\n");
    EXPECT_EQ(FindSettingsDir(), c.expected ? Dir(c.expected) : QString());
    // With none found, the executable's folder stands in, as it always did.
    EXPECT_EQ(SettingsDir(), Dir(c.expected ? c.expected : "exe"));
    // servicos.txt and the layout files go with opcoes.txt.
    EXPECT_EQ(LayoutFilePath("FCadUsuario", FileUse::Read), SettingsDir() + "FCadUsuario_conf.afa");
    EXPECT_EQ(LayoutFilePath("FCadUsuario", FileUse::Write), SettingsDir() + "FCadUsuario_conf.afa");
  }
  // A folder named opcoes.txt is no settings file.
  for (const char* dir : {"exe", "user", "system"}) QFile::remove(Dir(dir) + "opcoes.txt");
  ASSERT_TRUE(QDir(Dir("exe")).mkdir("opcoes.txt"));
  Write(Dir("system") + "opcoes.txt", "[CONFIGURACAO]\n");
  EXPECT_EQ(SettingsDir(), Dir("system"));
}

TEST_F(SettingsPlacesTest, AWritableSettingsFolderKeepsItsLayoutFilesEvenWhenTheUserHasOne) {
  Write(Dir("user") + "opcoes.txt", "[CONFIGURACAO]\n");
  Write(Dir("exe") + "opcoes.txt", "[CONFIGURACAO]\n");
  Write(Dir("user") + "FPadrao_conf.afa", "[LABELS]\nLabel1=Antigo\n");
  EXPECT_EQ(LayoutFilePath("FPadrao", FileUse::Read), Dir("exe") + "FPadrao_conf.afa");
  EXPECT_EQ(LayoutFilePath("FPadrao", FileUse::Write), Dir("exe") + "FPadrao_conf.afa");
}

// Runs `check` where the folder `readOnly` cannot be written: in a child process, as the user
// nobody when this process is root (whom file modes do not stop). Returns the child's exit status.
int WithReadOnlyFolder(const QString& base, const QString& readOnly, const std::function<int()>& check) {
  QFile::setPermissions(base, QFileDevice::Permissions(0x7777));
  for (const QString& dir : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    QFile::setPermissions(base + '/' + dir, QFileDevice::Permissions(0x7777));
  for (const QString& file : QDir(readOnly).entryList(QDir::Files))
    QFile::setPermissions(readOnly + file, QFileDevice::Permissions(0x4444));
  QFile::setPermissions(readOnly, QFileDevice::Permissions(0x5555));
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  QFile::setPermissions(readOnly, QFileDevice::Permissions(0x7777));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(SettingsPlacesTest, ALayoutFileThatCannotBeWrittenInTheSettingsFolderGoesToTheUsersFolder) {
  Write(Dir("system") + "opcoes.txt", "[CONFIGURACAO]\n");
  Write(Dir("system") + "FPadrao_conf.afa", "[LABELS]\nLabel1=Do sistema\n");
  const QString systemFile = Dir("system") + "FPadrao_conf.afa";
  const QString userFile = Dir("user") + "FPadrao_conf.afa";
  QDir(Dir("user")).removeRecursively();  // the user folder does not exist yet

  const int status = WithReadOnlyFolder(base_.path(), Dir("system"), [&] {
    // Read from the settings folder while the user has no file of their own.
    if (LayoutFilePath("FPadrao", FileUse::Read) != systemFile) return 1;
    // Written to the user's folder, made for it, starting from the settings folder's file.
    if (LayoutFilePath("FPadrao", FileUse::Write) != userFile) return 2;
    if (Read(userFile) != "[LABELS]\nLabel1=Do sistema\n") return 3;
    // From then on the user's file is read first, and a later write does not copy again.
    Write(userFile, "[LABELS]\nLabel1=Do usuário\n");
    if (LayoutFilePath("FPadrao", FileUse::Read) != userFile) return 4;
    if (LayoutFilePath("FPadrao", FileUse::Write) != userFile) return 5;
    if (Read(userFile) != "[LABELS]\nLabel1=Do usuário\n") return 6;
    // Another window without a file anywhere: read where the settings are, write at the user's.
    if (LayoutFilePath("FOutra", FileUse::Read) != Dir("system") + "FOutra_conf.afa") return 7;
    if (LayoutFilePath("FOutra", FileUse::Write) != Dir("user") + "FOutra_conf.afa") return 8;
    return 0;
  });
  EXPECT_EQ(status, 0) << "the check that failed, or 90: the user could not be changed";
  EXPECT_EQ(Read(systemFile), "[LABELS]\nLabel1=Do sistema\n");
}

}  // namespace
