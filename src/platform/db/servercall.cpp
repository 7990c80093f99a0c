#include "platform/db/servercall.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace db {

namespace {

// A call of the embedded engine, or the next call of a connection at work, comes within
// microseconds: a thread that waits for one first gives its processor away this many times
// before it sleeps, which spares both threads a sleep and a wake-up (three times faster on a busy
// machine) without keeping a processor from anyone.
constexpr int kYields = 50;

// Calls given up whose job has not returned yet.
std::atomic<int> givenUpRunning{0};

}  // namespace

// Threads that run server calls. A thread takes one call at a time and waits for the next when
// it is done; a call that never returns keeps its thread, and the next call gets another one.
// The pool is never destroyed: its threads may still be inside the client library when the
// program ends, and the process takes them with it.
class ServerCall::Threads {
 public:
  static Threads& Instance() {
    static Threads* threads = new Threads;
    return *threads;
  }

  void Run(std::shared_ptr<ServerCall> call) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        slot = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!slot) {
      slot = std::make_shared<Slot>();
      std::thread([this, slot] { Serve(slot); }).detach();
    }
    std::lock_guard lock(slot->mutex);
    slot->call = std::move(call);
    slot->ready.store(true, std::memory_order_release);
    slot->changed.notify_one();
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<ServerCall> call;
    std::atomic<bool> ready{false};
  };

  void Serve(const std::shared_ptr<Slot>& slot) {
    for (;;) {
      for (int i = 0; i < kYields && !slot->ready.load(std::memory_order_acquire); ++i)
        std::this_thread::yield();
      std::shared_ptr<ServerCall> call;
      {
        std::unique_lock lock(slot->mutex);
        slot->changed.wait(lock, [&] { return bool(slot->call); });
        slot->ready.store(false, std::memory_order_relaxed);
        call = std::move(slot->call);
      }
      call->RunJob();
      // The thread is free before the caller learns that the call is done, so that the caller's
      // next call finds it; a call given up first lets go of what it made.
      const bool givenUp = call->GivenUp();
      if (!givenUp) Park(slot);
      call->Finish();
      call.reset();
      if (givenUp) Park(slot);
    }
  }

  void Park(const std::shared_ptr<Slot>& slot) {
    std::lock_guard lock(mutex_);
    idle_.push_back(slot);
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<Slot>> idle_;
};

namespace {

BlockingWaiter& Blocking() {
  static BlockingWaiter* waiter = new BlockingWaiter;
  return *waiter;
}

std::atomic<Waiter*> installed{nullptr};

}  // namespace

std::shared_ptr<ServerCall> ServerCall::Start(std::function<void()> job, std::function<void()> cancel,
                                              std::function<void()> whenGivenUp, QString server,
                                              std::optional<Clock::duration> limit) {
  std::shared_ptr<ServerCall> call(new ServerCall);
  call->job_ = std::move(job);
  call->cancel_ = std::move(cancel);
  call->whenGivenUp_ = std::move(whenGivenUp);
  call->server_ = std::move(server);
  if (limit) call->deadline_ = Clock::now() + *limit;
  Threads::Instance().Run(call);
  return call;
}

ServerCall::~ServerCall() = default;

ServerCall::Clock::duration ServerCall::CancelGrace() { return std::chrono::seconds(2); }

void ServerCall::RunJob() {
  try {
    job_();
  } catch (...) {
    jobFailure_ = std::current_exception();
  }
  // What the job holds goes on this thread: a call given up may hold the last reference to an
  // attachment, and letting go of that may ask its server.
  job_ = nullptr;
}

void ServerCall::Finish() {
  std::function<void()> notify, afterwards, cancel;  // let go of outside the lock
  bool givenUp = false;
  {
    std::lock_guard lock(mutex_);
    if (givenUp_) --givenUpRunning;
    done_ = true;
    doneFlag_.store(true, std::memory_order_release);
    failure_ = jobFailure_;
    givenUp = givenUp_;
    // Under the lock, so that a waiter that takes its notify back (WhenDone(nullptr)) before it
    // goes is never called afterwards.
    notify = std::move(notify_);
    if (notify) notify();
    afterwards = std::move(whenGivenUp_);
    cancel = std::move(cancel_);
  }
  doneChanged_.notify_all();
  if (givenUp && afterwards) afterwards();
}

bool ServerCall::Done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool ServerCall::WaitUntil(Clock::time_point until) const {
  for (int i = 0; i < kYields && !doneFlag_.load(std::memory_order_acquire); ++i) std::this_thread::yield();
  std::unique_lock lock(mutex_);
  if (until == Clock::time_point::max()) {
    doneChanged_.wait(lock, [this] { return done_; });
    return true;
  }
  return doneChanged_.wait_until(lock, until, [this] { return done_; });
}

void ServerCall::WhenDone(std::function<void()> notify) {
  {
    std::lock_guard lock(mutex_);
    if (!done_) {
      notify_ = std::move(notify);
      return;
    }
  }
  if (notify) notify();
}

bool ServerCall::Cancel() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(mutex_);
    if (done_ || !cancel_) return false;
    if (cancelAsked_) return true;
    cancelAsked_ = true;
    cancel = cancel_;
  }
  cancel();
  return true;
}

bool ServerCall::CancelAsked() const {
  std::lock_guard lock(mutex_);
  return cancelAsked_;
}

std::exception_ptr ServerCall::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool ServerCall::GiveUp() {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  if (!givenUp_) ++givenUpRunning;
  givenUp_ = true;
  return true;
}

int ServerCall::GivenUpStillRunning() { return givenUpRunning.load(); }

int EndProgram(int status) {
  if (ServerCall::GivenUpStillRunning() == 0) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

bool ServerCall::GivenUp() const {
  std::lock_guard lock(mutex_);
  return givenUp_;
}

Waiter::End BlockingWaiter::Wait(ServerCall& call) {
  const auto deadline = call.Deadline();
  if (!deadline) {
    call.WaitUntil(ServerCall::Clock::time_point::max());
    return End::Answered;
  }
  if (call.WaitUntil(*deadline)) return End::Answered;
  if (call.Cancel()) call.WaitFor(ServerCall::CancelGrace());
  return End::TimedOut;
}

void SetWaiter(Waiter* waiter) { installed = waiter; }

Waiter& CurrentWaiter() {
  Waiter* w = installed;
  return w ? *w : Blocking();
}

}  // namespace db
