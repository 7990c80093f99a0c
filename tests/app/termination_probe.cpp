// A process with the program's handling of SIGINT and SIGTERM and nothing else, for the
// termination test. It prints "ready" once the signals are watched. Started with "free" its GUI
// thread stays in the event loop; with "stuck" the GUI thread then blocks for good, as in a call
// that does not return. The close-down prints "closed".

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/termination.h"

int main(int argc, char** argv) {
  app::BlockTerminationSignals();
  QCoreApplication application(argc, argv);
  const bool stuck = argc > 1 && std::strcmp(argv[1], "stuck") == 0;
  app::WatchTerminationSignals([] {
    std::puts("closed");
    std::fflush(stdout);
  });
  QTimer::singleShot(0, [stuck] {
    std::puts("ready");
    std::fflush(stdout);
    while (stuck) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  return application.exec();
}
