#include "app/termination.h"

#include <pthread.h>
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace app {

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Ends the process the way the signal would have ended it, so that whoever started the program
// sees which signal it was.
[[noreturn]] void EndBySignal(int sig) {
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchTerminationSignals(std::function<void()> closeDown, int graceMs) {
  std::thread([closeDown = std::move(closeDown), graceMs] {
    const sigset_t set = TerminationSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [closeDown, sig] {
          try {
            closeDown();
          } catch (...) {
            // Ending is all that is left to do.
          }
          EndBySignal(sig);
        },
        Qt::QueuedConnection);
    // Wait for the GUI thread, but not longer than the grace time, nor past a second signal.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += graceMs / 1000;
    deadline.tv_nsec += long(graceMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      ++deadline.tv_sec;
      deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
      if (left <= 0) break;
      const timespec wait{time_t(left / 1000000000LL), long(left % 1000000000LL)};
      if (sigtimedwait(&set, nullptr, &wait) > 0) break;
    }
    EndBySignal(sig);
  }).detach();
}

}  // namespace app
