#pragma once

// Calls that may wait for the database server (attach, prepare, execute, fetch, commit, rollback,
// detach) run on a thread of their own, while the thread that asked for them waits through the
// program's waiter. The waiter decides how to wait: this layer's own blocks the calling thread;
// the windows install one that keeps them painting and lets the operator give up.
//
// A wait ends in one of three ways: the call returned; the operator gave up; or the call's time
// ran out. In the last two the waiter asks the server to cancel the call (ServerCall::Cancel) and
// waits a short while more. A call that has not returned by then is given up by the connection:
// it stays on its thread, and what it holds is let go when it returns.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace db {

class ServerCall {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `job` on a thread of its own. `cancel` asks the server to stop it (it may be called
  // from any thread while the job runs); `whenGivenUp` runs on the job's thread once the job
  // returns after the caller has given it up, to let go of what it made.
  static std::shared_ptr<ServerCall> Start(std::function<void()> job, std::function<void()> cancel,
                                           std::function<void()> whenGivenUp, QString server,
                                           std::optional<Clock::duration> limit);
  ~ServerCall();
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

  // What is waited for, for the messages: "o servidor "host"" or "o banco de dados "file"".
  const QString& Server() const { return server_; }
  // When the wait ends by itself; none: it lasts until the operator gives up.
  std::optional<Clock::time_point> Deadline() const { return deadline_; }
  // How long the server is given to take a cancel before the call is given up.
  static Clock::duration CancelGrace();

  bool Done() const;
  // Blocks the calling thread until the call is done or `until` has passed; true when done.
  bool WaitUntil(Clock::time_point until) const;
  bool WaitFor(Clock::duration d) const { return WaitUntil(Clock::now() + d); }
  // Runs `notify` once the call is done: on the job's thread (holding the call's lock, so it must
  // be short and must not use the call), or at once when it is done already. A later notify
  // replaces an earlier one; WhenDone(nullptr) takes it back.
  void WhenDone(std::function<void()> notify);
  // Asks the server to stop the call (once; later calls do nothing). False when it cannot be
  // asked (the call is done, or there is nothing to ask yet, as while attaching).
  bool Cancel();
  bool CancelAsked() const;

  // For the connection: whether the job raised, and its failure.
  std::exception_ptr Failure() const;
  // Gives the call up: false when it has returned meanwhile (its result counts), true when it is
  // still running (its thread lets go of it when it returns).
  bool GiveUp();
  bool GivenUp() const;
  // How many calls that were given up are still inside the client library. The library's own
  // clean-up at the program's end waits for them, which may be for ever: a program that ends
  // with any left ends without that clean-up (EndProgram).
  static int GivenUpStillRunning();

 private:
  class Threads;
  ServerCall() = default;
  // On the call's thread: runs the job, then tells the caller it is done.
  void RunJob();
  void Finish();

  mutable std::mutex mutex_;
  mutable std::condition_variable doneChanged_;
  bool done_ = false;
  std::atomic<bool> doneFlag_{false};  // done_, for looking without the lock
  bool givenUp_ = false;
  bool cancelAsked_ = false;
  std::function<void()> job_;
  std::function<void()> cancel_;
  std::function<void()> whenGivenUp_;
  std::function<void()> notify_;
  std::exception_ptr failure_;
  std::exception_ptr jobFailure_;  // the call's thread's own, until Finish
  QString server_;
  std::optional<Clock::time_point> deadline_;
};

// How the program waits for a call to the database server.
class Waiter {
 public:
  enum class End {
    Answered,   // the call returned
    Cancelled,  // the operator gave up
    TimedOut    // the call's time ran out
  };
  virtual ~Waiter() = default;
  // Waits until `call` is done. When the operator gives up or the deadline passes first, asks
  // the server to cancel it (call.Cancel()) and waits up to ServerCall::CancelGrace() more before
  // returning; call.Done() then tells whether the server took the cancel.
  virtual End Wait(ServerCall& call) = 0;
};

// Blocks the calling thread: until the call is done, or until its deadline and the grace after
// the cancel. The operator cannot give up (there is no window to do it in).
class BlockingWaiter : public Waiter {
 public:
  End Wait(ServerCall& call) override;
};

// Ends the program with `status`: at once, without the client library's clean-up, when a call
// that was given up is still inside the library (the server rolls back what its attachment held
// when the connection closes with the process); otherwise by returning `status`.
int EndProgram(int status);

// The waiter every connection uses; nullptr puts the blocking one back. The waiter must outlive
// its use.
void SetWaiter(Waiter* waiter);
Waiter& CurrentWaiter();

}  // namespace db
