/*
 * Each accepted client gets a Pipe: a new connection to the target and two Direction objects. In
 * each Direction, a reader thread stamps chunks with a due time and a writer thread sends them
 * once due. One FIFO queue and one writer per direction keep bytes in arrival order. A Turns
 * object shared by both directions counts round trips. The acceptor polls in 200 ms steps so it
 * sees the destructor's stop flag; the destructor then destroys the pipes, stopping and joining
 * their threads, before closing the sockets.
 */
#include "delayproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Turns off Nagle's algorithm, so small writes go out at once instead of being held to merge.
void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Who sent last on a connection, and the round trips so far.
struct Turns {
  std::atomic<int> lastSender{0};  // 0 nobody yet, 1 the client, 2 the server
  std::atomic<long> roundTrips{0};
  // Counts only a change of sender to the client. For client, client, server, client, lastSender
  // goes 0→1 (trip 1), 1→1, 1→2, 2→1 (trip 2), giving 2.
  void Sent(int sender) {
    if (lastSender.exchange(sender) != sender && sender == 1) ++roundTrips;
  }
};

// One direction of a connection: what is read from `from` is written to `to` once its delay has
// passed, in the order it came. `sender` tells the turns who is sending (1 client, 2 server).
class Direction {
 public:
  // The threads start in the constructor, so every member they use must already be set up; reader_
  // and writer_ are therefore declared last.
  Direction(int from, int to, int delayMs, Turns& turns, int sender)
      : from_(from), to_(to), delay_(delayMs), turns_(turns), sender_(sender) {
    reader_ = std::thread([this] { Read(); });
    writer_ = std::thread([this] { Write(); });
  }
  // Both loops notice done_: the writer on the notify, the reader within one 200 ms poll.
  ~Direction() {
    Stop();
    reader_.join();
    writer_.join();
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    done_ = true;
    wake_.notify_all();
  }

 private:
  // The 200 ms poll time-out lets the reader check done_ while no data comes. A read of 0 (peer
  // closed) or an error ends the reader and marks closing_.
  void Read() {
    char buffer[65536];
    for (;;) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 200) == 0) {
        std::lock_guard lock(mutex_);
        if (done_) return;
        continue;
      }
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n > 0) turns_.Sent(sender_);
      std::lock_guard lock(mutex_);
      if (n <= 0) {
        closing_ = true;  // the writer passes the end on once everything before it went out
        wake_.notify_all();
        return;
      }
      // Each chunk is due at its arrival time plus the delay: with 50 ms, chunks read at t=0 and
      // t=10 go out at 50 and 60.
      queue_.push_back({Clock::now() + delay_, std::string(buffer, size_t(n))});
      wake_.notify_all();
    }
  }
  // The lock is released while sending so the reader can keep queueing. done_ wins over queued
  // data. With closing_ and an empty queue, shutdown(SHUT_WR) passes the end on only after every
  // earlier byte. wait_until uses a done_-only predicate, so new chunks do not wake the writer
  // before the front one is due.
  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return done_ || closing_ || !queue_.empty(); });
      if (done_) return;
      if (queue_.empty()) {
        shutdown(to_, SHUT_WR);
        return;
      }
      const auto due = queue_.front().due;
      if (Clock::now() < due) {
        wake_.wait_until(lock, due, [&] { return done_; });
        continue;
      }
      const std::string bytes = std::move(queue_.front().bytes);
      queue_.pop_front();
      lock.unlock();
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = send(to_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        // A failed send drops the rest of this chunk, and the writer goes on with the next one.
        if (n <= 0) break;
        at += size_t(n);
      }
      lock.lock();
    }
  }

  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  int from_, to_;
  std::chrono::milliseconds delay_;
  Turns& turns_;
  int sender_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Chunk> queue_;
  bool done_ = false;
  bool closing_ = false;
  std::thread reader_, writer_;
};

}  // namespace

// turns_ is declared before up_ and down_ because both directions take a reference to it when they
// are built. The destructor stops the threads but leaves closing the sockets to DelayProxy.
struct DelayProxy::Pipe {
  Pipe(int client, int server, int delayMs)
      : client_(client),
        server_(server),
        up_(client, server, delayMs, turns_, 1),
        down_(server, client, delayMs, turns_, 2) {}
  ~Pipe() {
    up_.Stop();
    down_.Stop();
    shutdown(client_, SHUT_RDWR);
    shutdown(server_, SHUT_RDWR);
  }
  int client_, server_;
  Turns turns_;
  Direction up_, down_;
};

int DelayProxy::Connections() {
  std::lock_guard lock(mutex_);
  return int(pipes_.size());
}

// An index past the last connection gives 0.
long DelayProxy::RoundTrips(int connection) {
  std::lock_guard lock(mutex_);
  return connection < int(pipes_.size()) ? pipes_[size_t(connection)]->turns_.roundTrips.load() : 0;
}

// Binds to port 0 and reads the chosen port back with getsockname. On failure the listener is
// closed before the throw.
DelayProxy::DelayProxy(int targetPort, int delayMsEachWay) : targetPort_(targetPort), delayMs_(delayMsEachWay) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 128) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(listener_);
    throw std::runtime_error("the delaying proxy cannot listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined before the lock is taken, so no pipe can be added afterwards. Clearing
// pipes_ joins every thread before the descriptors are closed, so no thread uses a closed socket.
DelayProxy::~DelayProxy() {
  stop_ = true;
  acceptor_.join();
  close(listener_);
  std::lock_guard lock(mutex_);
  std::vector<int> sockets;
  for (auto& pipe : pipes_) sockets.insert(sockets.end(), {pipe->client_, pipe->server_});
  pipes_.clear();  // stops and joins every direction
  for (int fd : sockets) close(fd);
}

// If the connect to the target fails, the client is closed and its connection simply ends. The
// connect blocks the acceptor thread while it runs.
void DelayProxy::Accept() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(targetPort_);
    if (connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      close(server);
      close(client);
      continue;
    }
    NoDelay(client);
    NoDelay(server);
    std::lock_guard lock(mutex_);
    pipes_.push_back(std::make_unique<Pipe>(client, server, delayMs_));
  }
}
