#include <ibase.h>

#include <QApplication>
#include <cstdlib>

#include "app/UPrinc.h"
#include "data/UDM.h"

namespace {

// The embedded database engine takes over SIGINT and SIGTERM: it closes every connection and
// shuts itself down, then calls this on a thread of its own. Nothing is left for the program to
// do without its database, and closing the connection again would wait on the engine: it ends
// at once.
int OnDatabaseShutdown(const int reason, const int, void*) {
  if (reason == fb_shutrsn_signal) std::_Exit(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::App()->Initialize();
  ISC_STATUS_ARRAY status;
  fb_shutdown_callback(status, OnDatabaseShutdown, fb_shut_finish, nullptr);
  try {
    ui::App()->CreateForm(DM);
    ui::App()->CreateForm(FPrinc);
  } catch (...) {
    ui::ReportException(std::current_exception());
    ui::App()->FreeComponents();
    return 1;
  }
  ui::App()->Run();
  return 0;
}
