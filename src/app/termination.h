#pragma once

#include <functional>

namespace app {

// SIGINT and SIGTERM end the program from its GUI thread, whatever window is open: the database
// work in progress is dropped and the connection closed first, so that no half-written record
// and no attachment is left behind.
//
// The signals are blocked in every thread and taken by a thread of their own. This keeps the
// handlers that libraries install (the database client installs its own on the first
// connection) from ever running, and lets the signal be handled where the data lives.

// Blocks SIGINT and SIGTERM in the calling thread; threads started afterwards inherit the block.
// Call it first thing in main(), before any library starts a thread.
void BlockTerminationSignals();

// Starts the thread that waits for the signals. On the first one, `closeDown` runs on the GUI
// thread (inside whatever event loop is running, modal ones included) and the process then ends
// by that signal. If the GUI thread does not get to it within `graceMs` (it is blocked in a long
// call), or a second signal arrives, the process ends at once: the database server drops the
// attachment of a process that is gone, and rolls back its open transaction.
void WatchTerminationSignals(std::function<void()> closeDown, int graceMs = 1000);

}  // namespace app
