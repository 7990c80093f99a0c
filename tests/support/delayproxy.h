#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A TCP proxy on 127.0.0.1 that passes every byte on to a target after a delay, in each direction:
// a desk that reaches the database server through it waits twice the delay for each answer, as a
// branch office does over a VPN. It listens on a port of its own (Port) until it is destroyed.
//
// It also counts the round trips of each connection: a round trip begins whenever the client
// sends after the server has answered (or sends first), however many pieces it sends before the
// next answer. With no delay it is a counting proxy for tests.
class DelayProxy {
 public:
  DelayProxy(int targetPort, int delayMsEachWay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int Port() const { return port_; }
  // Connections accepted so far, and the round trips of one of them (in the order they came).
  int Connections();
  long RoundTrips(int connection);

 private:
  struct Pipe;
  void Accept();

  int targetPort_;
  int delayMs_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Pipe>> pipes_;
};
