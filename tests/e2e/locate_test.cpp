// Localizar and its export on the built program, as an operator at the keyboard uses them.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>

#include "e2e/desktop.h"

namespace e2e {
namespace {

const QString kLocateTitle = QStringLiteral("Localizar");
const QString kFileTitle = QStringLiteral("Exportar");

TEST(LocateOnTheDesktop, ExportsTheUsersFoundByASurnameToAFile) {
  TestDatabase db(Engine::Embedded);
  const char* users[][3] = {{"MARIA DA SILVA", "maria@orvo.com", "MSILVA"},
                            {"=1+1 SILVA", "formula@orvo.com", "@FORMULA"},
                            {"JOSÉ SILVA; FILHO", "jose@orvo.com", "JSILVA"},
                            {"ANA COSTA", "ana@orvo.com", "ACOSTA"}};
  for (int i = 0; i < 4; ++i)
    db.Exec(QStringLiteral(
                "insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_USUARIO, USU_SENHA, USU_PAINEL, "
                "USU_STATUS, USU_DTCRIA) values (:P1, :P2, :P3, :P4, 'SEGREDO', 'USER', 'SIM', "
                "DATE '2024-03-05')"),
            {i + 1, QString::fromUtf8(users[i][0]), users[i][1], users[i][2]});
  QTemporaryDir out;
  const QString path = out.filePath("silvas.csv");

  Program program(db.Settings());
  program.Start();
  const QString main = program.WaitWindow(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << program.Describe();
  program.Focus(main);
  program.Key(QStringLiteral("F12"));
  ASSERT_FALSE(program.WaitActive(kUserTitle).isEmpty()) << program.Describe();
  program.Key(QStringLiteral("ctrl+l"));
  ASSERT_FALSE(program.WaitActive(kLocateTitle).isEmpty()) << program.Describe();
  program.Type(QStringLiteral("silva"));
  ASSERT_TRUE(program.FieldHolds(QStringLiteral("silva")));

  // Ctrl+E: the file dialog, where the operator writes the file's name and presses Enter.
  program.Key(QStringLiteral("ctrl+e"));
  ASSERT_FALSE(program.WaitActive(kFileTitle).isEmpty()) << program.Describe();
  program.Key(QStringLiteral("ctrl+a"));
  program.Type(path);
  program.Key(QStringLiteral("Return"));
  EXPECT_TRUE(
      program.MessageText().contains(QStringLiteral("Exportação concluída: 3 usuários em \"%1\".").arg(path)))
      << program.Describe();
  ASSERT_TRUE(program.AnswerMessage(QStringLiteral("Return")));

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no file was written";
  const QString header =
      QStringLiteral("Código;Nome;Usuário;E-mail;Painel;Criação;Última atualização;Status");
  // No name begins with SILVA; the word SILVA comes by the name from it on ("SILVA" before
  // "SILVA; FILHO"), then by the whole name. The password, hidden in the window, is not there.
  const QByteArray expected =
      "\xEF\xBB\xBF" +
      (header + QStringLiteral("\r\n"
                               "2;\"'=1+1 SILVA\";\"'@FORMULA\";formula@orvo.com;USER;05/03/2024;;SIM\r\n"
                               "1;MARIA DA SILVA;MSILVA;maria@orvo.com;USER;05/03/2024;;SIM\r\n"
                               "3;\"JOSÉ SILVA; FILHO\";JSILVA;jose@orvo.com;USER;05/03/2024;;SIM\r\n"))
          .toUtf8();
  EXPECT_EQ(f.readAll().toStdString(), expected.toStdString());

  // Esc closes the dialog; the program goes on.
  program.Focus(program.WaitWindow(kLocateTitle));
  program.Key(QStringLiteral("Escape"));
  EXPECT_TRUE(WaitFor([&] { return !program.HasWindow(kLocateTitle); }));
  EXPECT_TRUE(program.Running());
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.WaitEnded()) << program.Describe();
}

}  // namespace
}  // namespace e2e
