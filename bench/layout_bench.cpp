// Opening a registration window whose layout file is large: the file is read, its tab sheets
// added and its captions applied before the window appears, so this is what the operator waits
// for. Each run creates, shows and closes the standard form with a layout file of N entries of
// one section; the time per entry stays the same when the work is linear in the file's size.
// Runs on Qt's offscreen platform; needs no database.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "benchui.h"
#include "common/UFuncao.h"
#include "forms/standard/UCadPadrao.h"

namespace {

// A layout file of `entries` lines in `section`, as LoadIniConf reads it.
void WriteLayout(const QTemporaryDir& dir, const char* section, int entries) {
  QByteArray text = QByteArray("[") + section + "]\n";
  for (int i = 0; i < entries; ++i) {
    if (qstrcmp(section, "TABSHEET") == 0)
      text += "tbs" + QByteArray::number(1000000 + i) + "=Guia " + QByteArray::number(i) + "\n";
    else  // a caption for a control that exists, then keys that name none
      text += (i == 0 ? QByteArray("Label1") : "Rotulo" + QByteArray::number(i)) + "=Texto\n";
  }
  QFile f(dir.filePath("FPadrao_conf.afa"));
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write the layout file");
}

void OpenWindow(benchmark::State& state, const char* section) {
  QTemporaryDir dir;
  SetExecutableDir(dir.path());
  WriteLayout(dir, section, int(state.range(0)));
  for (auto _ : state) {
    auto* f = new TFPadrao;
    f->DoCreate();
    f->show();
    QApplication::processEvents();
    f->Close();
    delete f;
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  SetExecutableDir(QString());
}

void BM_OpenWithTabSheets(benchmark::State& state) { OpenWindow(state, "TABSHEET"); }
BENCHMARK(BM_OpenWithTabSheets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenWithLabels(benchmark::State& state) { OpenWindow(state, "LABELS"); }
BENCHMARK(BM_OpenWithLabels)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
