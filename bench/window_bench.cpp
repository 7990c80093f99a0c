// What the operator waits for in the user window: opening it (F12: create, bind, load the
// highest code, show, close), the four moves, saving a changed user and saving a new one, all
// through the window's own handlers on the program's data layer; and beside each of them the
// same operation on the data layer alone, as db_bench runs it, so that the closing table shows
// what the window adds in one run. Runs on Qt's offscreen platform.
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
#include <memory>
#include <string>

#include "benchdb.h"
#include "benchlayer.h"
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

void Open(benchmark::State& state) {
  ConnectDataModule();
  for (auto _ : state) {
    OpenWindow();
    QApplication::processEvents();
    CloseWindow();
  }
}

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

// Change and Save of the user on display, as the operator does it.
// Change and the typing of a Save of a change.
void ChangeOnce(TFCadUsuario* f) {
  static int n = 0;
  f->btAlterarClick();
  DM->cdsUsuarioUSU_USUARIO->SetAsString(QString("JANELA%1").arg(++n));
}

void SaveChangedOnce(TFCadUsuario* f) {
  ChangeOnce(f);
  f->btSalvarClick();
}

// New and Save of a user.
// New and the typing of a new user.
void NewOnce(TFCadUsuario* f) {
  f->btNovoClick();
  const QString code = DM->cdsUsuarioUSU_COD->AsString();
  DM->cdsUsuarioUSU_NOME->SetAsString("JANELA " + code);
  DM->cdsUsuarioUSU_EMAIL->SetAsString("janela" + code + "@bench.local");
  DM->cdsUsuarioUSU_PAINEL->SetAsString("USER");
}

void SaveNewOnce(TFCadUsuario* f) {
  NewOnce(f);
  f->btSalvarClick();
}

void SaveChanged(benchmark::State& state) {
  TFCadUsuario* f = OpenWindow();
  for (auto _ : state) SaveChangedOnce(f);
  CloseWindow();
}

void SaveNew(benchmark::State& state) {
  TFCadUsuario* f = OpenWindow();
  const qint64 top = DM->cdsUsuarioUSU_COD->AsLargeInt();
  for (auto _ : state) SaveNewOnce(f);
  CloseWindow();
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top});
}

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
    std::function<void()> prepare, run, after = [] {};
  };
  const Operation operations[] = {
      {"Open", [] {}, open},
      {"First", [&] { ui::Click(f->btUlt); }, [&] { ui::Click(f->btPri); }},
      {"Previous", [&] { ui::Click(f->btUlt); }, [&] { ui::Click(f->btAnt); }},
      {"Next", [&] { ui::Click(f->btPri); }, [&] { ui::Click(f->btProx); }},
      {"Last", [&] { ui::Click(f->btPri); }, [&] { ui::Click(f->btUlt); }},
      {"SaveChanged", [] {}, [&] { SaveChangedOnce(f); }},
      {"SaveNew", [] {}, [&] { SaveNewOnce(f); }},
      // The parts of the two saves, each on its own: the Save button alone, after Change or New
      // and the typing.
      {"Change", [] {}, [&] { ChangeOnce(f); }, [&] { f->btCancelarClick(); }},
      {"SaveOfChange", [&] { ChangeOnce(f); }, [&] { f->btSalvarClick(); }},
      {"New", [] {}, [&] { NewOnce(f); }, [&] { f->btCancelarClick(); }},
      {"SaveOfNew", [&] { NewOnce(f); }, [&] { f->btSalvarClick(); }},
  };
  for (const Operation& op : operations) {
    for (int i = 0; i < 2; ++i) {
      op.prepare();
      op.run();
      op.after();
    }
    op.prepare();
    Marker("BEGIN", op.name);
    op.run();
    Marker("END", op.name);
    op.after();
  }
  CloseWindow();
  DM->Connection->Execute(QStringLiteral("delete from USUARIO where USU_COD > ?"), {top});
}

// The operations of both sides; Open is the window's alone (the data layer's Open is its two
// statements, which the window's opening includes).
const char* const kWindowOperations[] = {"Open", "First",       "Previous", "Next",
                                         "Last", "SaveChanged", "SaveNew"};

std::unique_ptr<Layer> layer;

void RegisterBoth() {
  const std::map<std::string, std::function<void(benchmark::State&)>> window = {
      {"Open", Open},
      {"First", [](benchmark::State& s) { Move(s, 0); }},
      {"Previous", [](benchmark::State& s) { Move(s, 1); }},
      {"Next", [](benchmark::State& s) { Move(s, 2); }},
      {"Last", [](benchmark::State& s) { Move(s, 3); }},
      {"SaveChanged", SaveChanged},
      {"SaveNew", SaveNew},
  };
  for (const char* op : kWindowOperations) {
    const std::string operation = op;
    if (operation != "Open") {
      benchmark::RegisterBenchmark(("layer/" + operation).c_str(), [operation](benchmark::State& state) {
        if (!layer) layer = std::make_unique<Layer>();
        layer->Open();  // on the last user, as the window opens (and the one it changes)
        for (auto _ : state) layer->Run(operation);
        if (operation == "SaveNew") layer->Cleanup();
      })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("window/" + operation).c_str(), window.at(operation))
        ->Unit(benchmark::kMicrosecond);
  }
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
  RegisterBoth();
  SideBySideReporter reporter;
  return RunWindowBenchmarks(
      argc, argv,
      [&] {
        reporter.PrintTable({"window", "window (ms)"}, {"layer", "data layer (ms)"}, "window / layer",
                            kWindowOperations);
        std::printf("\nusers: %lld; peak memory: %.1f MiB\n", Options().users, PeakMemoryKiB() / 1024.0);
        layer.reset();
        delete DM;
      },
      &reporter);
}
