// What the operator waits for in the user window on a table of a million users: opening it
// (F12: create, bind, load the highest code, show), a move to the next record, and saving a
// changed user. Runs on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "benchdb.h"
#include "benchui.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"

namespace {

void BM_OpenUserWindow(benchmark::State& state) {
  ConnectDataModule();
  for (auto _ : state) {
    CriarForm(FCadUsuario);
    FCadUsuario->show();
    QApplication::processEvents();
    FCadUsuario->Close();
    DestruirForm(FCadUsuario);
  }
}
BENCHMARK(BM_OpenUserWindow)->Unit(benchmark::kMillisecond);

void BM_NextRecord(benchmark::State& state) {
  ConnectDataModule();
  CriarForm(FCadUsuario);
  FCadUsuario->show();
  ui::Click(FCadUsuario->btPri);
  for (auto _ : state) {
    ui::Click(FCadUsuario->btProx);
    benchmark::DoNotOptimize(FCadUsuario->LabInfo->text());
  }
  FCadUsuario->Close();
  DestruirForm(FCadUsuario);
}
BENCHMARK(BM_NextRecord)->Unit(benchmark::kMicrosecond);

void BM_ChangeAndSave(benchmark::State& state) {
  ConnectDataModule();
  CriarForm(FCadUsuario);
  FCadUsuario->show();
  int n = 0;
  for (auto _ : state) {
    FCadUsuario->btAlterarClick();
    DM->cdsUsuarioUSU_USUARIO->SetAsString(QString("BENCH%1").arg(++n));
    FCadUsuario->btSalvarClick();
  }
  FCadUsuario->Close();
  DestruirForm(FCadUsuario);
}
BENCHMARK(BM_ChangeAndSave)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunWindowBenchmarks(argc, argv, [] { delete DM; });
}
