// Creates a Firebird database for orvo on the embedded engine (or on a server), optionally fills
// it with demonstration users, and writes opcoes.txt beside the programs when there is none.
// With --upgrade it adds to an existing database what the schema has and it lacks (tables,
// procedures, triggers, indexes), filling the new tables from the rows it holds.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

#include "data/database.h"
#include "data/upgrade.h"
#include "platform/db/connection.h"
#include "platform/error.h"

namespace {

void WriteSettings(const QString& dir, const QString& database) {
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

QString Thousands(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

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
    std::printf("Preenchendo %s: %s de %s usuários (%d%%)\n", qPrintable(table), qPrintable(Thousands(done)),
                qPrintable(Thousands(total)), total > 0 ? int(done * 100 / total) : 100);
    std::fflush(stdout);
  };
  const data::UpgradeReport report = data::UpgradeSchema(c, progress);
  if (report.changes.isEmpty() && report.problems.isEmpty())
    std::printf("Nada a criar: o banco já tem o esquema completo.\n");
  for (const QString& problem : report.problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  return report.problems.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Cria o banco de dados do orvo (motor embutido do Firebird)."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("banco"),
                               QStringLiteral("caminho do arquivo do banco a criar"));
  QCommandLineOption users(QStringLiteral("users"),
                           QStringLiteral("quantos usuários de demonstração incluir"), QStringLiteral("N"),
                           QStringLiteral("0"));
  QCommandLineOption configDir(
      QStringLiteral("config-dir"),
      QStringLiteral("pasta onde gravar opcoes.txt (padrão: a pasta deste programa)"),
      QStringLiteral("pasta"), QCoreApplication::applicationDirPath());
  QCommandLineOption noConfig(QStringLiteral("no-config"), QStringLiteral("não gravar opcoes.txt"));
  QCommandLineOption upgrade(
      QStringLiteral("upgrade"),
      QStringLiteral("acrescentar a um banco existente (arquivo ou servidor:caminho) o que lhe falta do "
                     "esquema (tabelas, procedimentos, gatilhos, índices); os dados não são alterados"));
  parser.addOptions({users, configDir, noConfig, upgrade});
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  if (parser.isSet(upgrade)) {
    if (parser.isSet(users)) {
      std::fprintf(stderr, "--users não se aplica a --upgrade\n");
      return 2;
    }
    try {
      return Upgrade(parser.positionalArguments().first());
    } catch (const orvo::Error& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.message()));
      return 1;
    }
  }

  bool ok = false;
  const qint64 count = parser.value(users).toLongLong(&ok);
  if (!ok || count < 0) {
    std::fprintf(stderr, "Quantidade de usuários inválida: %s\n", qPrintable(parser.value(users)));
    return 2;
  }
  const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
  try {
    QElapsedTimer timer;
    timer.start();
    data::CreateDatabase({path, {}, {}, {}});
    std::printf("Banco criado: %s\n", qPrintable(path));
    if (count > 0) {
      db::Connection c;
      data::OpenDatabase(c, {path, {}, {}, {}});
      qint64 top = 0;
      data::LoadWithIndexesOff(c, [&] { top = data::AddDemoUsers(c, count); });
      std::printf("%lld usuários de demonstração incluídos (maior código: %lld)\n", count, top);
    }
    if (!parser.isSet(noConfig)) WriteSettings(parser.value(configDir), path);
    std::printf("Concluído em %.1f s\n", double(timer.elapsed()) / 1000.0);
  } catch (const orvo::Error& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  return 0;
}
