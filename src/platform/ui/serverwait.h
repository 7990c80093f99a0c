#pragma once

// How the windows wait for the database server: the call runs on its own thread (servercall.h)
// while the GUI thread turns a local event loop, so that every window keeps painting. After about
// a second a modal "Aguardando resposta do servidor…" shows the seconds elapsed and "Cancelar";
// Cancelar, Esc or closing it give the wait up, and so does the call's time running out
// (ServerTimeout). The connection then reports the server as lost.
//
// What the local event loop lets run while a handler waits, and why each is safe:
// - No key or click reaches a window while its handler waits, so that no handler runs twice or
//   inside itself. Until the dialog shows, the window system's input stays in its queue: what the
//   operator types ahead during a short wait reaches the windows after it, in order, as without a
//   wait. Once the dialog shows, keys, clicks, the wheel and the window manager's close of every
//   window that was open when the wait began are swallowed, not kept for later: a second F4
//   pressed at a waiting window does nothing. Windows opened during the wait (the waiting dialog,
//   a message shown by code that ran meanwhile) take input as usual, so that none of them can
//   hang the wait. Input sent to a waiting window by the program itself is swallowed all along.
// - Painting, layout and resizing run: they read what the windows hold, never the database.
// - Timers and queued calls run. A timer of the program's own that reaches the database is
//   stopped while its handler runs (the export's step timer), so none starts again inside its own
//   wait; any other call of the waiting connection is refused at once with "O banco de dados
//   ainda está atendendo à operação anterior…", never run beside the waiting one.
// - Closing the connection from code that runs meanwhile gives the waiting call up: the wait ends
//   at once and the call is reported as lost.
// - The termination signal's close-down (SIGTERM, SIGINT) runs too: it rolls the transaction back
//   and closes the connection, which gives the waiting call up and lets its attachment go (the
//   server rolls back whatever it held once it reads that), and then the program ends. Nothing is
//   written after the signal, and the program ends within its grace time.
// - A wait for another call, from code that runs meanwhile, nests inside this one and ends first;
//   this one ends once it does.
// - When the application quits meanwhile (QCoreApplication::quit), the call is given up as when
//   cancelled and the connection reports it lost; it is never taken for answered.
// Off the GUI thread, or without an application object, it waits as the blocking waiter does.

#include <chrono>

#include "platform/db/servercall.h"

namespace ui {

class ServerWaiter : public db::Waiter {
 public:
  End Wait(db::ServerCall& call) override;

 private:
  // How long a call runs before the waiting dialog shows.
  static std::chrono::milliseconds DialogDelay() { return std::chrono::milliseconds(1000); }
  db::BlockingWaiter blocking_;
};

// Installs the windows' waiter for every connection of the program, for the life of this object.
class ServerWaiterInstalled {
 public:
  ServerWaiterInstalled() { db::SetWaiter(&waiter_); }
  ~ServerWaiterInstalled() { db::SetWaiter(nullptr); }
  ServerWaiterInstalled(const ServerWaiterInstalled&) = delete;
  ServerWaiterInstalled& operator=(const ServerWaiterInstalled&) = delete;

 private:
  ServerWaiter waiter_;
};

}  // namespace ui
