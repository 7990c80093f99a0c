// The programs' command lines: Portuguese help, version and refusals; Brazilian numbers.

#include "common/commandline.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(CommandLine, ParsesOptionsValuesAndArguments) {
  // help and no-config take no value, users takes one, and -h is short for --help.
  const cli::Syntax syntax{{"help", "no-config"}, {"users"}, {{'h', "help"}}};
  struct Case {
    QStringList args;
    QString refused;  // empty: accepted
    std::map<QString, QString> options;
    QStringList positional;
  };
  // "--" ends the options, so a later "--users" is an argument, and a lone "-" is one too.
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{"--users", "5", "a.fdb"}, {}, {{"users", "5"}}, {"a.fdb"}},
      {{"--users=7", "--no-config"}, {}, {{"users", "7"}, {"no-config", ""}}, {}},
      {{"-h"}, {}, {{"help", ""}}, {}},
      {{"--", "--users"}, {}, {}, {"--users"}},
      {{"-"}, {}, {}, {"-"}},
      {{"--users"}, "a opção --users precisa de um valor", {}, {}},
      {{"--help=sim"}, "a opção --help não aceita valor", {}, {}},
      {{"--usuarios", "3"}, "opção desconhecida: --usuarios", {}, {}},
      {{"-x"}, "opção desconhecida: -x", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    cli::Arguments parsed;
    EXPECT_EQ(cli::Parse(c.args, syntax, parsed), c.refused);
    // A refused command line is checked only by its message.
    if (!c.refused.isEmpty()) continue;
    EXPECT_EQ(parsed.options, c.options);
    EXPECT_EQ(parsed.positional, c.positional);
  }
}

TEST(CommandLine, NumbersAndDurationsTheBrazilianWay) {
  EXPECT_EQ(cli::Number(0), "0");
  EXPECT_EQ(cli::Number(1000), "1.000");
  EXPECT_EQ(cli::Number(1000000), "1.000.000");
  EXPECT_EQ(cli::Number(-1234567), "-1.234.567");
  // Durations come in milliseconds: 2100 is "2,1 s" and 59949 is "59,9 s", while 59950 would round
  // to 60,0 and so is given as minutes and two-digit seconds, as 187400 is "3 min 07 s".
  EXPECT_EQ(cli::Duration(2100), "2,1 s");
  EXPECT_EQ(cli::Duration(40), "0,0 s");
  EXPECT_EQ(cli::Duration(59949), "59,9 s");
  EXPECT_EQ(cli::Duration(59950), "1 min 00 s");
  EXPECT_EQ(cli::Duration(187400), "3 min 07 s");
}

struct Output {
  int status;
  QString out, err;
};
// Waits up to a minute for the program; status is its exit code.
Output RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Nothing of the toolkit's English texts is left.
void ExpectPortuguese(const QString& text) {
  // Words of the toolkit's own English help and refusals.
  for (const char* english :
       {"Usage", "Options:", "Arguments:", "Displays", "Unknown", "Missing", "Unexpected"})
    EXPECT_FALSE(text.contains(english)) << english << " in:\n" << text.toStdString();
}

TEST(CommandLine, HelpVersionAndRefusalsOfBothProgramsArePortuguese) {
  for (const QString& program : {QStringLiteral(ORVO_PROGRAM), QStringLiteral(ORVO_INITDB)}) {
    // The program's file name, after the last slash, as the help and refusals name it.
    const QString name = program.section('/', -1);
    SCOPED_TRACE(name.toStdString());
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
      const Output run = RunProgram(program, {help});
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.out.startsWith(QStringLiteral("Uso: ") + name)) << run.out.toStdString();
      EXPECT_TRUE(run.out.contains("Opções:\n"));
      EXPECT_TRUE(run.out.contains("orvo-initdb"));  // how to make a database and settings
      ExpectPortuguese(run.out + run.err);
    }
    for (const QString& version : {QStringLiteral("--version"), QStringLiteral("-v")}) {
      const Output run = RunProgram(program, {version});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, name + " versão 1.00.00\n");
    }
    // An unknown option exits with status 2, writes nothing to standard output and names the
    // option and the help command on standard error.
    const Output refused = RunProgram(program, {"--ajuda"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.contains(name + ": opção desconhecida: --ajuda\nUse \"" + name + " --help\""))
        << refused.err.toStdString();
    ExpectPortuguese(refused.err);
  }
  // The help of the database tool writes its numbers the Brazilian way.
  EXPECT_TRUE(RunProgram(ORVO_INITDB, {"--help"}).out.contains("1.000.000"));
}

}  // namespace
