#include <ibase.h>

#include <QApplication>

#include "app/UPrinc.h"
#include "app/termination.h"
#include "data/UDM.h"

namespace {

// A termination signal drops the record being edited and leaves the database: nothing half
// typed is written, and no attachment stays behind on a server.
void CloseDatabase() {
  if (DM) {
    try {
      DM->Transaction->Rollback();
    } catch (...) {
    }
    try {
      DM->Connection->Close();
    } catch (...) {
    }
  }
  // Whatever else the client library still holds (the embedded engine's files included).
  fb_shutdown(500, fb_shutrsn_app_stopped);
}

}  // namespace

int main(int argc, char** argv) {
  app::BlockTerminationSignals();
  QApplication application(argc, argv);
  ui::App()->Initialize();
  app::WatchTerminationSignals(CloseDatabase);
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
