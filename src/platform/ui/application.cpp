#include "platform/ui/application.h"

#include <QApplication>

#include "platform/ui/dialogs.h"

namespace ui {

Application::Application() : QObject(nullptr), Owner(this) { SetRenameDuplicates(true); }

Application* Application::Instance() {
  // Never freed: what it owns is freed by Run (or FreeComponents) while Qt is still up.
  static Application* instance = new Application;
  return instance;
}

void Application::Initialize() {
  InstallPortugueseTexts();
  QApplication::setQuitOnLastWindowClosed(false);
}

void Application::Run() {
  if (mainForm_ && !terminated_) {
    mainForm_->Show();
    if (!terminated_) {
      running_ = true;
      QApplication::exec();
      running_ = false;
    }
  }
  FreeComponents();
}

void Application::Terminate() {
  terminated_ = true;
  // Only a running loop is told to quit: asking Qt to quit before the loop runs would make
  // every later modal loop return at once.
  if (running_) QCoreApplication::exit(0);
}

void Terminate() { App()->Terminate(); }

}  // namespace ui
