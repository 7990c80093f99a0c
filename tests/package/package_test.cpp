// The package unpacked into a root of its own, and its programs run from there by a user whose
// settings live in the per-user folder: as an installed program runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "e2e/desktop.h"

namespace e2e {
namespace {

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const QStringList debs = QDir(QStringLiteral(ORVO_PACKAGE_DIR)).entryList({QStringLiteral("orvo_*.deb")});
    ASSERT_EQ(debs.size(), 1) << "the package was not built into " << ORVO_PACKAGE_DIR;
    ASSERT_TRUE(root_.isValid() && home_.isValid());
    QProcess unpack;
    unpack.start(QStringLiteral("dpkg-deb"),
                 {QStringLiteral("-x"), QStringLiteral(ORVO_PACKAGE_DIR "/") + debs.first(), root_.path()});
    ASSERT_TRUE(unpack.waitForFinished(60000) && unpack.exitCode() == 0)
        << unpack.readAllStandardError().data();
    bin_ = root_.filePath(QStringLiteral("usr/bin/"));
  }

  // A user of the test's own: the folders of the XDG rules under a temporary home.
  QStringList Environment() const {
    return {QStringLiteral("HOME=") + home_.path(), QStringLiteral("XDG_CONFIG_HOME="),
            QStringLiteral("XDG_DATA_HOME=")};
  }
  QString Home(const QString& path) const { return home_.filePath(path); }
  QStringList ProgramFolder() const { return QDir(bin_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

  QTemporaryDir root_, home_;
  QString bin_;
};

TEST_F(InstalledProgram, TheDatabaseToolAndTheProgramKeepTheUsersFilesInTheUsersFolders) {
  // orvo-initdb with nothing said: the database in the user's data folder, its settings in the
  // user's settings folder.
  QProcess initdb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& variable : Environment())
    env.insert(variable.section('=', 0, 0), variable.section('=', 1));
  initdb.setProcessEnvironment(env);
  initdb.start(bin_ + QStringLiteral("orvo-initdb"), {QStringLiteral("--users"), QStringLiteral("3")});
  ASSERT_TRUE(initdb.waitForFinished(120000));
  const QString said = QString::fromUtf8(initdb.readAllStandardOutput() + initdb.readAllStandardError());
  ASSERT_EQ(initdb.exitCode(), 0) << said.toStdString();
  const QString database = Home(".local/share/orvo/orvo.fdb");
  EXPECT_TRUE(QFile::exists(database)) << said.toStdString();
  QFile settings(Home(".config/orvo/opcoes.txt"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << said.toStdString();
  EXPECT_TRUE(QString::fromUtf8(settings.readAll()).contains(QStringLiteral("Database=") + database));
  EXPECT_TRUE(said.contains(QStringLiteral("3 usuários de demonstração incluídos"))) << said.toStdString();

  // A layout of the user's own for the user window: the name edit takes digits only.
  QFile layout(Home(".config/orvo/FCadUsuario_conf.afa"));
  ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
  layout.write("[DBEDITMASK]\ndbPadrao=000\n");
  layout.close();

  Program program(bin_ + QStringLiteral("orvo"), Environment());
  program.Start();
  const QString main = program.WaitWindow(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << "the main window did not show: " << program.Describe();
  program.Focus(main);
  program.Key(QStringLiteral("F12"));
  ASSERT_FALSE(program.WaitActive(kUserTitle).isEmpty())
      << "F12 opened no user window: " << program.Describe();
  // A new user: the mask of the user's layout file is in force in the name edit.
  program.Key({QStringLiteral("F2"), QStringLiteral("Home")});
  program.Type(QStringLiteral("12ab3"));
  EXPECT_TRUE(program.FieldHolds(QStringLiteral("123"))) << program.Describe();
  program.Key({QStringLiteral("F5"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitFor([&] { return !program.HasWindow(kUserTitle); })) << program.Describe();
  program.Signal(SIGTERM);
  ASSERT_TRUE(program.WaitEnded()) << program.Describe();

  // Nothing was written beside the programs.
  EXPECT_EQ(ProgramFolder(), (QStringList{"orvo", "orvo-initdb"}));
}

}  // namespace
}  // namespace e2e
