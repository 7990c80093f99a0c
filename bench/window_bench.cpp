// What the operator waits for in the user window: opening it (F12: create, bind, load the
// highest code, show, close), the four moves, saving a changed user and saving a new one, all
// through the window's own handlers on the program's data layer. Runs on Qt's offscreen platform.
//
//   window_bench [--users N] [--data DIR] [--server HOST --password P] [--delay MS] [--roundtrips]
//                [benchmark options]
//
// --roundtrips runs each operation once after a warm-up, between marker lines written to
// standard error, so that a system-call trace can count its round trips to a server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "benchdb.h"
#include "benchui.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "platform/db/connection.h"

namespace {

TFCadUsuario* OpenWindow() {
  ConnectDataModule();
  CriarForm(FCadUsuario);
  FCadUsuario->show();
  return FCadUsuario;
}

void CloseWindow() {
  FCadUsuario->Close();
  DestruirForm(FCadUsuario);
}

void BM_Open(benchmark::State& state) {
  ConnectDataModule();
  for (auto _ : state) {
    OpenWindow();
    QApplication::processEvents();
    CloseWindow();
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

// A move through its button, from a record where the move is possible.
void Move(benchmark::State& state, int tag) {
  TFCadUsuario* f = OpenWindow();
  ui::BitBtn* buttons[] = {f->btPri, f->btAnt, f->btProx, f->btUlt};
  ui::BitBtn* back = tag < 2 ? f->btUlt : f->btPri;
  ui::Click(back);
  for (auto _ : state) {
    ui::Click(buttons[tag]);
    if (!buttons[tag]->isEnabled()) {  // reached the end: start again from the other one
      state.PauseTiming();
      ui::Click(back);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(f->LabInfo->text());
  }
  CloseWindow();
}
void BM_First(benchmark::State& state) { Move(state, 0); }
void BM_Previous(benchmark::State& state) { Move(state, 1); }
void BM_Next(benchmark::State& state) { Move(state, 2); }
void BM_Last(benchmark::State& state) { Move(state, 3); }
BENCHMARK(BM_First)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Previous)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Next)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Last)->Unit(benchmark::kMicrosecond);

// Change and Save of the user on display, as the operator does it.
void SaveChanged(TFCadUsuario* f) {
  static int n = 0;
  f->btAlterarClick();
  DM->cdsUsuarioUSU_USUARIO->SetAsString(QString("JANELA%1").arg(++n));
  f->btSalvarClick();
}

// New and Save of a user.
void SaveNew(TFCadUsuario* f) {
  f->btNovoClick();
  const QString code = DM->cdsUsuarioUSU_COD->AsString();
  DM->cdsUsuarioUSU_NOME->SetAsString("JANELA " + code);
  DM->cdsUsuarioUSU_EMAIL->SetAsString("janela" + code + "@bench.local");
  DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
  f->btSalvarClick();
}

void BM_SaveChanged(benchmark::State& state) {
  TFCadUsuario* f = OpenWindow();
  for (auto _ : state) SaveChanged(f);
  CloseWindow();
}
BENCHMARK(BM_SaveChanged)->Unit(benchmark::kMicrosecond);

void BM_SaveNew(benchmark::State& state) {
  TFCadUsuario* f = OpenWindow();
  const qint64 top = DM->cdsUsuarioUSU_COD->AsLargeInt();
  for (auto _ : state) SaveNew(f);
  CloseWindow();
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top});
}
BENCHMARK(BM_SaveNew)->Unit(benchmark::kMicrosecond);

void Marker(const char* what, const char* op) {
  const std::string line = "@@" + std::string(what) + " layer " + op + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) std::perror("write");
}

// Each operation twice (what it prepares is kept), then once between markers.
void RoundTrips() {
  TFCadUsuario* f = nullptr;
  auto open = [&] {
    if (f) CloseWindow();
    f = OpenWindow();
  };
  open();
  const qint64 top = DM->cdsUsuarioUSU_COD->AsLargeInt();
  struct Operation {
    const char* name;
    std::function<void()> prepare, run;
  };
  const Operation operations[] = {
      {"Open", [] {}, open},
      {"First", [&] { ui::Click(f->btUlt); }, [&] { ui::Click(f->btPri); }},
      {"Previous", [&] { ui::Click(f->btUlt); }, [&] { ui::Click(f->btAnt); }},
      {"Next", [&] { ui::Click(f->btPri); }, [&] { ui::Click(f->btProx); }},
      {"Last", [&] { ui::Click(f->btPri); }, [&] { ui::Click(f->btUlt); }},
      {"SaveChanged", [] {}, [&] { SaveChanged(f); }},
      {"SaveNew", [] {}, [&] { SaveNew(f); }},
  };
  for (const Operation& op : operations) {
    for (int i = 0; i < 2; ++i) {
      op.prepare();
      op.run();
    }
    op.prepare();
    Marker("BEGIN", op.name);
    op.run();
    Marker("END", op.name);
  }
  CloseWindow();
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top});
}

}  // namespace

int main(int argc, char** argv) {
  ParseBenchOptions(argc, argv);
  if (Options().roundTrips) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoDialogs dialogs;
    ui::SetDialogProvider(&dialogs);
    RoundTrips();
    delete DM;
    return 0;
  }
  return RunWindowBenchmarks(argc, argv, [] {
    std::printf("\nusers: %lld; peak memory: %.1f MiB\n", Options().users, PeakMemoryKiB() / 1024.0);
    delete DM;
  });
}
