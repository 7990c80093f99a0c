#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

#include "platform/ui/dialogs.h"

// Message boxes would block a benchmark: any that appears fails it.
class NoDialogs : public ui::DialogProvider {
 public:
  int Message(const ui::MessageRequest& r) override {
    qFatal("unexpected message box: %s", qPrintable(r.text));
  }
  bool Input(const QString&, const QString&, QString&) override { qFatal("unexpected input dialog"); }
};

// Runs the benchmarks of a program that opens windows: on Qt's offscreen platform unless another
// is set, with no dialogs; `cleanup` runs while the application object still exists. `reporter`
// (the console when none) sees the results.
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& cleanup = {},
                               benchmark::BenchmarkReporter* reporter = nullptr) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoDialogs dialogs;
  ui::SetDialogProvider(&dialogs);
  benchmark::Initialize(&argc, argv);
  if (reporter)
    benchmark::RunSpecifiedBenchmarks(reporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  if (cleanup) cleanup();
  return 0;
}
