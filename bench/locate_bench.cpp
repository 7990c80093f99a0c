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
#include <map>

#include "benchdb.h"
#include "data/database.h"
#include "data/locate.h"
#include "data/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquery.h"

namespace {

const data::LocateTarget kUsers{"USUARIO",
                                "USU_COD",
                                "USU_NOME",
                                {"USU_NOME", "USU_EMAIL", "USU_USUARIO", "USU_COD"},
                                {"USUARIO_PALAVRA", "UPA_COD", "UPA_TEXTO", "UPA_NOME"},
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
  const struct {
    const char* kind;
    const char* typed;
  } cases[] = {
      {"demo", "us"},     // every name; no e-mail or login
      {"demo", "usuar"},  //
      {"demo", "12345"},  // a code and the names, e-mail addresses and logins that start with it
      {"demo", "de"},     // every e-mail address and every login, no name
      {"nomes", "ma"},    // names, and e-mail addresses and logins made from them
      {"nomes", "maria"}, {"nomes", "zz"},  // nothing
  };
  for (const auto& c : cases)
    for (int users : {1000, 1000000})
      benchmark::RegisterBenchmark(
          QStringLiteral("Refresh/%1/%2/%3").arg(c.kind).arg(users).arg(c.typed).toUtf8(),
          [kind = QString(c.kind), users, typed = QString(c.typed)](benchmark::State& s) {
            Refresh(s, kind, users, typed);
          })
          ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TrivialStatement", TrivialStatement)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  open.clear();
  return 0;
}
