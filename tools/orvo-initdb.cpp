// Creates a Firebird database for orvo on the embedded engine (or on a server), optionally fills
// it with demonstration users, and writes opcoes.txt when there is none: beside the programs when
// they run from a folder, in the user's folder when they are installed.
// With --upgrade it adds to an existing database what the schema has and it lacks (tables,
// procedures, triggers, indexes), filling the new tables from the rows it holds.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

#include "common/UFuncao.h"
#include "common/commandline.h"
#include "data/database.h"
#include "data/upgrade.h"
#include "platform/db/connection.h"
#include "platform/error.h"

namespace {

void WriteSettings(const QString& dir, const QString& database) {
  if (!QDir().mkpath(dir))
    throw orvo::Error(QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(dir));
  const QString path = QDir(dir).filePath(QStringLiteral("opcoes.txt"));
  if (QFileInfo::exists(path)) {
    std::printf("%s já existe; não foi alterado.\n", qPrintable(path));
    return;
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
    throw orvo::Error(QStringLiteral("Não foi possível criar \"%1\": %2").arg(path, f.errorString()));
  QTextStream out(&f);
  out << "[CONFIGURACAO]\n"
      << "Database=" << database << "\n"
      << "DriverID=FB\n"
      << "CharacterSet=UTF8\n";
  std::printf("Configuração gravada em %s\n", qPrintable(path));
}

// "host:path" names a database on a server, as Firebird's own tools write it; an existing local
// file is always that file.
data::DatabaseLocation LocationOf(const QString& argument) {
  static const QRegularExpression remote(QStringLiteral(R"(^(\[[^\]]+\]|[^/:\[\]]+):(.+)$)"));
  const QRegularExpressionMatch m = remote.match(argument);
  if (QFileInfo::exists(argument) || !m.hasMatch())
    return {QFileInfo(argument).absoluteFilePath(), {}, {}, {}};
  return {m.captured(2), m.captured(1), {}, {}};
}


// Brings the database up to the schema, saying what it makes as it goes; the server's user and
// password come from ISC_USER and ISC_PASSWORD, as for Firebird's own tools. Returns the exit
// status.
int Upgrade(const QString& argument) {
  data::DatabaseLocation where = LocationOf(argument);
  where.user = qEnvironmentVariable("ISC_USER");
  where.password = qEnvironmentVariable("ISC_PASSWORD");
  db::Connection c;
  data::OpenDatabase(c, where);
  data::UpgradeProgress progress;
  progress.changed = [](const data::SchemaChange& change) {
    std::printf("%s\n", qPrintable(data::ChangeText(change)));
    std::fflush(stdout);
  };
  progress.filling = [](const QString& table, qint64 done, qint64 total) {
    std::printf("Preenchendo %s: %s de %s usuários (%d%%)\n", qPrintable(table), qPrintable(cli::Number(done)),
                qPrintable(cli::Number(total)), total > 0 ? int(done * 100 / total) : 100);
    std::fflush(stdout);
  };
  const data::UpgradeReport report = data::UpgradeSchema(c, progress);
  if (report.changes.isEmpty() && report.problems.isEmpty())
    std::printf("Nada a criar: o banco já tem o esquema completo.\n");
  for (const QString& problem : report.problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  std::printf("Resumo: %s objeto(s) criado(s), %s já existia(m), %s não criado(s).\n",
              qPrintable(cli::Number(report.changes.size())), qPrintable(cli::Number(report.present.size())),
              qPrintable(cli::Number(report.problems.size())));
  return report.problems.isEmpty() ? 0 : 1;
}

}  // namespace

namespace {

// Where a database and its settings go when the command line does not say: the user's own
// folders when the program is installed, beside the programs when it runs from a folder.
QString DefaultDatabase() {
  return (RunningInstalled() ? UserDataDir() : ExecutableDir()) + QStringLiteral("orvo.fdb");
}
QString DefaultConfigDir() { return RunningInstalled() ? CurrentSettingsPlaces().user : ExecutableDir(); }

QString HelpText() {
  return QStringLiteral(
             "Uso: orvo-initdb [opções] [banco]\n"
             "     orvo-initdb --upgrade banco\n"
             "\n"
             "Cria um banco de dados do orvo no motor embutido do Firebird, com o esquema das\n"
             "tabelas, e grava opcoes.txt apontando para ele, se ainda não houver um. Nunca\n"
             "sobrescreve um banco que já existe.\n"
             "\n"
             "Argumentos:\n"
             "  banco               arquivo do banco a criar (padrão: %1)\n"
             "\n"
             "Opções:\n"
             "  --users N           inclui N usuários de demonstração (padrão: 0; %2 levam\n"
             "                      alguns minutos)\n"
             "  --config-dir PASTA  pasta onde gravar opcoes.txt (padrão: %3)\n"
             "  --no-config         não grava opcoes.txt\n"
             "  --upgrade           acrescenta a um banco existente (arquivo, ou servidor:caminho)\n"
             "                      o que lhe falta do esquema (tabelas, procedimentos, gatilhos,\n"
             "                      índices), sem alterar os dados; o usuário e a senha do\n"
             "                      servidor vêm de ISC_USER e ISC_PASSWORD\n"
             "  -h, --help          mostra esta ajuda e termina\n"
             "  -v, --version       mostra a versão e termina")
      .arg(DefaultDatabase(), cli::Number(1000000), DefaultConfigDir());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const cli::Syntax syntax{{QStringLiteral("help"), QStringLiteral("version"), QStringLiteral("no-config"),
                            QStringLiteral("upgrade")},
                           {QStringLiteral("users"), QStringLiteral("config-dir")},
                           {{'h', QStringLiteral("help")}, {'v', QStringLiteral("version")}}};
  cli::Arguments args;
  const QString refused = cli::Parse(app.arguments().mid(1), syntax, args);
  const auto usageError = [](const QString& reason) {
    cli::PrintError(QStringLiteral("orvo-initdb: ") + reason +
                    QStringLiteral("\nUse \"orvo-initdb --help\" para ver as opções."));
    return 2;
  };
  if (!refused.isEmpty()) return usageError(refused);
  if (args.Has(QStringLiteral("help"))) {
    cli::Print(HelpText());
    return 0;
  }
  if (args.Has(QStringLiteral("version"))) {
    cli::Print(QStringLiteral("orvo-initdb versão ") + GetBuildInfo());
    return 0;
  }
  if (args.positional.size() > 1) return usageError(QStringLiteral("informe um banco só"));
  if (args.Has(QStringLiteral("upgrade"))) {
    if (args.positional.isEmpty())
      return usageError(QStringLiteral("--upgrade precisa do banco a atualizar"));
    if (args.Has(QStringLiteral("users")))
      return usageError(QStringLiteral("--users não se aplica a --upgrade"));
    try {
      return Upgrade(args.positional.first());
    } catch (const orvo::Error& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.message()));
      return 1;
    }
  }

  bool ok = false;
  const QString usersText = args.Value(QStringLiteral("users"), QStringLiteral("0"));
  const qint64 count = usersText.toLongLong(&ok);
  if (!ok || count < 0)
    return usageError(QStringLiteral("quantidade de usuários inválida: %1").arg(usersText));
  const QString path =
      QFileInfo(args.positional.isEmpty() ? DefaultDatabase() : args.positional.first()).absoluteFilePath();
  try {
    QElapsedTimer timer;
    timer.start();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
      throw orvo::Error(
          QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(QFileInfo(path).absolutePath()));
    data::CreateDatabase({path, {}, {}, {}});
    cli::Print(QStringLiteral("Banco criado: ") + path);
    if (count > 0) {
      db::Connection c;
      data::OpenDatabase(c, {path, {}, {}, {}});
      qint64 top = 0;
      data::LoadWithIndexesOff(c, [&] { top = data::AddDemoUsers(c, count); });
      cli::Print(QStringLiteral("%1 usuários de demonstração incluídos (maior código: %2)")
                     .arg(cli::Number(count), cli::Number(top)));
    }
    if (!args.Has(QStringLiteral("no-config")))
      WriteSettings(args.Value(QStringLiteral("config-dir"), DefaultConfigDir()), path);
    cli::Print(QStringLiteral("Concluído em ") + cli::Duration(timer.elapsed()));
  } catch (const orvo::Error& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  return 0;
}
