// One refresh of the locate grid (the search for what the operator typed) on tables of a thousand
// and a million users, embedded. Two kinds of users:
//   demo    the demonstration users (USUÁRIO DE DEMONSTRAÇÃO n, demon@orvo.local, DEMOn): every
//           name starts alike, so a name prefix matches the whole table;
//   nomes   names made of 40 first names and 40 surnames, e-mail addresses and logins made from
//           the name (maria.silva123@exemplo.com.br, MSILVA123), as real registers have them.
// The databases are created once beside the benchmark (bench-data/) and reused; the million
// demonstration users are the file the other benchmarks use.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <map>

#include "benchdb.h"
#include "data/database.h"
#include "data/export.h"
#include "data/locate.h"
#include "data/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"

namespace {

const data::LocateTarget kUsers{"USUARIO",
                                "USU_COD",
                                "USU_NOME",
                                {"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_COD"},
                                {"USUARIO_PALAVRA", "UPA_COD", "UPA_POS", "UPA_TEXTO", "UPA_NOME"},
                                {}};

QString Padded(const QStringList& words) {
  QString text;
  for (const QString& w : words) text += w.leftJustified(12, ' ');
  return text;
}

// Users with names of the kind a register holds, made by the database in one statement: row i
// takes its first name and two surnames from the lists by a hash of its code.
void AddNamedUsers(db::Connection& c, int count) {
  const QString firsts =
      Padded({"ANA",     "JOÃO",     "MARIA",    "JOSÉ",    "ANTÔNIO",  "FRANCISCO", "CARLOS",  "PAULO",
              "PEDRO",   "LUCAS",    "LUIZ",     "MARCOS",  "LUÍS",     "GABRIEL",   "RAFAEL",  "DANIEL",
              "MARCELO", "BRUNO",    "EDUARDO",  "FELIPE",  "RAIMUNDO", "RODRIGO",   "MANOEL",  "MATEUS",
              "ANDRÉ",   "FERNANDA", "PATRÍCIA", "ALINE",   "SANDRA",   "CAMILA",    "AMANDA",  "BRUNA",
              "JÉSSICA", "LETÍCIA",  "JÚLIA",    "LUCIANA", "VANESSA",  "MÁRCIA",    "BEATRIZ", "CÉLIA"});
  const QString surnames = Padded(
      {"SILVA",     "SANTOS",    "OLIVEIRA", "SOUZA",   "RODRIGUES", "FERREIRA",  "ALVES",      "PEREIRA",
       "LIMA",      "GOMES",     "COSTA",    "RIBEIRO", "MARTINS",   "CARVALHO",  "ALMEIDA",    "LOPES",
       "SOARES",    "FERNANDES", "VIEIRA",   "BARBOSA", "ROCHA",     "DIAS",      "NASCIMENTO", "ANDRADE",
       "MOREIRA",   "NUNES",     "MARQUES",  "MACHADO", "MENDES",    "FREITAS",   "CARDOSO",    "RAMOS",
       "GONÇALVES", "SANTANA",   "TEIXEIRA", "D'ÁVILA", "ARAÚJO",    "CONCEIÇÃO", "CASTRO",     "PINTO"});
  db::SqlQuery q;
  q.SetConnection(&c);
  q.SQL
      << "INSERT INTO USUARIO (USU_COD, USU_NOME, USU_USUARIO, USU_SENHA, USU_EMAIL, USU_PAINEL, USU_DTCRIA,"
         " USU_DTATU, USU_STATUS)"
      << "WITH RECURSIVE D AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM D WHERE I < 999),"
      << " P AS (SELECT A.I * 1000 + B.I + 1 AS C FROM D A CROSS JOIN D B WHERE A.I * 1000 + B.I < :N),"
      << " W AS (SELECT C,"
      << "   TRIM(SUBSTRING(CAST(:F AS VARCHAR(480)) FROM MOD(C * 2654435761 / 65536, 40) * 12 + 1 FOR 12)) "
         "AS N1,"
      << "   TRIM(SUBSTRING(CAST(:S AS VARCHAR(480)) FROM MOD(C * 40503 / 256, 40) * 12 + 1 FOR 12)) AS N2,"
      << "   TRIM(SUBSTRING(CAST(:S AS VARCHAR(480)) FROM MOD(C * 69069 / 4096, 40) * 12 + 1 FOR 12)) AS N3"
      << "   FROM P)"
      << "SELECT C, N1 || ' ' || N2 || ' ' || N3, LEFT(N1, 1) || REPLACE(N3, '''', '') || C, 'X',"
      << "  LOWER(N1 || '.' || REPLACE(N3, '''', '')) || C || '@exemplo.com.br', 'USER', CURRENT_DATE, "
         "CURRENT_DATE,"
      << "  'SIM' FROM W";
  q.ParamByName("N").SetAsInteger(count);
  q.ParamByName("F").SetAsString(firsts);
  q.ParamByName("S").SetAsString(surnames);
  q.ExecSQL();
}

// The open databases, closed before the application object goes.
std::map<QString, std::unique_ptr<db::Connection>> open;

// The database of that kind and size, created on first use; it has every index of the schema.
db::Connection* Database(const QString& kind, int users) {
  const QString name = QStringLiteral("%1-%2").arg(kind).arg(users);
  if (auto it = open.find(name); it != open.end()) return it->second.get();
  const QString path = kind == "demo" && users == 1000000
                           ? BenchDatabasePath()
                           : BenchDatabase("locate-" + name, [&](db::Connection& c) {
                               kind == "demo" ? void(data::AddDemoUsers(c, users)) : AddNamedUsers(c, users);
                             });
  auto c = std::make_unique<db::Connection>();
  data::OpenDatabase(*c, {path, {}, {}, {}});
  return (open[name] = std::move(c)).get();
}

void Refresh(benchmark::State& state, const QString& kind, int users, const QString& typed) {
  data::Locator locator(Database(kind, users), kUsers);
  size_t rows = 0;
  for (auto _ : state) rows = locator.Find(typed).size();
  state.counters["rows"] = double(rows);
}

// The count the status bar shows, read up to its bound.
void Count(benchmark::State& state, const QString& kind, int users, const QString& typed) {
  data::Locator locator(Database(kind, users), kUsers);
  qint64 count = 0;
  for (auto _ : state) count = locator.Count(typed, 10001);
  state.counters["count"] = double(count);
}

// The page the grid reads after `before` rows are listed (as the operator scrolls on).
void PageAfter(benchmark::State& state, const QString& kind, int users, const QString& typed, int before) {
  data::Locator locator(Database(kind, users), kUsers);
  data::LocatePosition at;
  for (int read = 0; read < before; read += data::Locator::kPageRows) at = locator.Page(typed, at).next;
  size_t rows = 0;
  for (auto _ : state) rows = locator.Page(typed, at).rows.size();
  state.counters["rows"] = double(rows);
}

// The export of every user to a CSV file, as the dialog runs it: users per second, and the
// highest resident memory while the last run went beside what the program held when it began
// (after the first run, the engine's page cache holds what it is going to hold).
void Export(benchmark::State& state, const QString& kind, int users) {
  data::LocateTarget target = kUsers;
  target.columns = {"USU_COD",    "USU_NOME",   "USU_USUARIO", "USU_EMAIL",
                    "USU_PAINEL", "USU_DTCRIA", "USU_DTATU",   "USU_STATUS"};
  data::Locator locator(Database(kind, users), target);
  const QString path = BenchDataDir() + QStringLiteral("/export-bench.csv");
  qint64 written = 0;
  long before = 0, peak = 0;
  for (auto _ : state) {
    before = ResidentKiB();
    ResetPeakMemory();
    data::CsvExport exportacao(locator, QString(), target.columns, path);
    while (exportacao.Step()) {
    }
    written = exportacao.Written();
    peak = PeakResidentKiB();
  }
  QFile::remove(path);
  state.counters["users"] = double(written);
  state.counters["users_per_s"] =
      benchmark::Counter(double(written), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rss_before_MiB"] = double(before) / 1024;
  state.counters["peak_MiB"] = double(peak) / 1024;
}

// A change of a user's name, committed: what the trigger that keeps the words adds to a save,
// measured with it and without it in the same run.
void RenameUser(benchmark::State& state, const QString& kind, int users, bool trigger) {
  db::Connection* c = Database(kind, users);
  c->Execute(QStringLiteral("ALTER TRIGGER TG_USUARIO_PALAVRAS %1").arg(trigger ? "ACTIVE" : "INACTIVE"), {});
  db::Transaction t;
  t.SetConnection(c);
  int i = 0;
  for (auto _ : state) {
    t.StartTransaction();
    c->Execute(QStringLiteral("UPDATE USUARIO SET USU_NOME = ? WHERE USU_COD = ?"),
               {QStringLiteral("MARIA DA SILVA SANTOS %1").arg(++i % 2), users / 2});
    t.Commit();
  }
  c->Execute(QStringLiteral("ALTER TRIGGER TG_USUARIO_PALAVRAS ACTIVE"), {});
}

// The floor under every refresh: one trivial statement through the same data layer.
void TrivialStatement(benchmark::State& state) {
  db::SqlQuery q;
  q.SetConnection(Database("demo", 1000));
  q.SQL << "SELECT 1 FROM RDB$DATABASE";
  for (auto _ : state) {
    q.Close();
    q.Open();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ParseBenchOptions(argc, argv);
  const struct {
    const char* kind;
    const char* typed;
  } cases[] = {
      {"demo", "us"},      // every name; no e-mail or login
      {"demo", "usuar"},   //
      {"demo", "12345"},   // a code, and the names, words, e-mail addresses and logins that start with it
      {"demo", "de"},      // a word of every name (DE DEMONSTRAÇÃO), every e-mail address and login
      {"demo", "demo"},    // a word of every name, every e-mail address and login
      {"demo", ""},        // everyone
      {"nomes", "ma"},     // names, words, and e-mail addresses and logins made from them
      {"nomes", "maria"},  //
      {"nomes", "silva"},  // a surname: a word inside the name
      {"nomes", "zz"},     // nothing
  };
  for (const auto& c : cases)
    for (int users : {1000, 1000000}) {
      const QString kind(c.kind), typed(c.typed);
      benchmark::RegisterBenchmark(
          QStringLiteral("Refresh/%1/%2/'%3'").arg(kind).arg(users).arg(typed).toUtf8(),
          [=](benchmark::State& s) { Refresh(s, kind, users, typed); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(
          QStringLiteral("Count/%1/%2/'%3'").arg(kind).arg(users).arg(typed).toUtf8(),
          [=](benchmark::State& s) { Count(s, kind, users, typed); })
          ->Unit(benchmark::kMicrosecond);
    }
  for (const auto& [kind, typed] :
       {std::pair{"demo", "de"}, std::pair{"nomes", "silva"}, std::pair{"demo", ""}})
    for (int before : {0, 5000})
      benchmark::RegisterBenchmark(
          QStringLiteral("PageAfter/%1/1000000/'%2'/%3").arg(kind, typed).arg(before).toUtf8(),
          [kind = QString(kind), typed = QString(typed), before](benchmark::State& s) {
            PageAfter(s, kind, 1000000, typed, before);
          })
          ->Unit(benchmark::kMicrosecond);
  for (int users : {1000, 1000000})
    benchmark::RegisterBenchmark(QStringLiteral("Export/demo/%1").arg(users).toUtf8(),
                                 [users](benchmark::State& s) { Export(s, "demo", users); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(users > 1000 ? 2 : 20);
  for (bool trigger : {true, false})
    benchmark::RegisterBenchmark(
        QStringLiteral("RenameUser/demo/1000000/%1").arg(trigger ? "trigger" : "none").toUtf8(),
        [trigger](benchmark::State& s) { RenameUser(s, "demo", 1000000, trigger); })
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TrivialStatement", TrivialStatement)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  open.clear();
  return 0;
}
