// Costs of the statements a registration window runs, on a table of a million users: the moves
// of the navigation (first/last keys, a neighbour key, a load by key), the key generator, and
// saving one changed record through the record set.
//
// The database is created once, beside the benchmark (bench-data/users-1M.fdb), and reused.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "benchdb.h"
#include "common/UFuncao.h"
#include "data/UDM.h"

namespace {

void Connect() { ConnectDataModule(); }

db::SqlQuery* Query(const QString& sql) {
  auto* q = new db::SqlQuery(DM);
  q->SetConnection(DM->Connection);
  q->SQL << sql;
  return q;
}

void LoadKey(const QString& key) {
  db::RecordSet* cds = DM->cdsUsuario;
  cds->Close();
  cds->CommandText = "select * from USUARIO where USU_COD = " + QString::number(key.toLongLong());
  cds->Open();
}

// One "next" move: first/last keys, the neighbour key, the load by key.
void BM_MoveNext(benchmark::State& state) {
  Connect();
  db::SqlQuery* ends = Query(
      "select (select min(USU_COD) from USUARIO), (select max(USU_COD) from USUARIO) from RDB$DATABASE");
  db::SqlQuery* next = Query("select min(USU_COD) from USUARIO where USU_COD > :ChaveAtual");
  QString key = "1";
  for (auto _ : state) {
    ends->Close();
    ends->Open();
    next->Close();
    next->ParamByName("ChaveAtual").SetAsString(key);
    next->Open();
    key = next->Fields(0)->AsString();
    if (key.isEmpty()) key = "1";
    LoadKey(key);
    benchmark::DoNotOptimize(DM->cdsUsuarioUSU_NOME->AsString());
  }
}
BENCHMARK(BM_MoveNext)->Unit(benchmark::kMicrosecond);

// The same first/last read as one aggregate statement, which Firebird answers with a full scan.
void BM_FirstLastSingleAggregate(benchmark::State& state) {
  Connect();
  db::SqlQuery* ends = Query("select min(USU_COD), max(USU_COD) from USUARIO");
  for (auto _ : state) {
    ends->Close();
    ends->Open();
  }
}
BENCHMARK(BM_FirstLastSingleAggregate)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GerarID(benchmark::State& state) {
  Connect();
  for (auto _ : state) benchmark::DoNotOptimize(GerarID("GEN_USUARIO"));
}
BENCHMARK(BM_GerarID)->Unit(benchmark::kMicrosecond);

// Change and save one user inside a transaction, as the window's Save does.
void BM_EditAndApply(benchmark::State& state) {
  Connect();
  LoadKey("500000");
  int n = 0;
  for (auto _ : state) {
    DM->Transaction->StartTransaction();
    DM->cdsUsuario->Edit();
    DM->cdsUsuarioUSU_USUARIO->SetAsString(QString("BENCH%1").arg(++n));
    if (DM->cdsUsuario->ApplyUpdates(-1) != 0) state.SkipWithError("apply failed");
    DM->cdsUsuario->Refresh();
    DM->Transaction->Commit();
  }
}
BENCHMARK(BM_EditAndApply)->Unit(benchmark::kMicrosecond);

// Connecting to the database, as the main window does when it is shown.
void BM_Connect(benchmark::State& state) {
  const QString path = BenchDatabasePath();
  for (auto _ : state) {
    db::Connection c;
    c.SetParam("Database", path);
    c.SetParam("DriverID", "FB");
    c.SetParam("CharacterSet", "UTF8");
    c.Open();
    c.Close();
  }
}
BENCHMARK(BM_Connect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete DM;
  return 0;
}
