#pragma once

// Waiting for slow work without freezing the windows: the work runs on a worker thread while the
// thread that asked for it waits in a local event loop.
//
// What the local event loop lets run while a handler waits in RunAside: everything the windows
// get meanwhile. They repaint, timers fire, queued calls run, and keys and clicks reach every
// window, the waiting one included: a handler that must not run twice (a second press of the same
// button) is kept out by its window, by disabling what would start it or by a modal dialog shown
// for the wait. A window may be closed while the wait goes on; code after RunAside must not take
// for granted that its window still exists unless it kept it (QPointer). When the application is
// asked to quit (QCoreApplication::quit, the termination signal's close-down), the local loop
// ends early: `cancel` is called to end the work quickly, RunAside waits for the worker thread and
// returns or rethrows as usual, and the outer loop then quits.

#include <QEventLoop>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ui/controls.h"

namespace ui {

// The screen cursor shows a wait from construction to destruction, however the wait ends.
class WaitCursor {
 public:
  WaitCursor() : previous_(ScreenCursor()) { SetScreenCursor(Qt::WaitCursor); }
  ~WaitCursor() { SetScreenCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Qt::CursorShape previous_;
};

// Runs `work` on a worker thread and waits for it in a local event loop (see above). When the loop
// is ended from outside before the work is done (the application quits), `cancel` is called from
// this thread to end the work early. Returns the work's result or rethrows its failure.
template <class Result>
Result RunAside(const std::function<Result()>& work, const std::function<void()>& cancel) {
  QEventLoop loop;
  std::optional<Result> result;
  std::exception_ptr failure;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  if (!done) cancel();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace ui
