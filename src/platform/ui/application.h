#pragma once

// The application object: it owns the data module and the windows created "owned by the
// application" and frees them when the program ends (last created first), at the latest. The
// first window it creates is the main window; closing that window ends the message loop.

#include <QObject>
#include <QPointer>
#include <type_traits>

#include "platform/ui/component.h"
#include "platform/ui/form.h"

namespace ui {

class Application : public QObject, public Owner {
  Q_OBJECT
 public:
  static Application* Instance();

  // Prepares the program's Qt application: Portuguese texts of Qt's dialogs, and the loop ends
  // with the main window rather than with the last window.
  void Initialize();

  // Creates a `T` owned by the application into `ref`. For a window, `ref` is set before its
  // FormCreate runs, and (unless `canBeMain` is false) the first window created becomes the
  // main window. If the constructor fails, `ref` is left empty and the failure goes on to the
  // caller. A second instance of a window class gets its name with a suffix ("FPesquisaIBO_1").
  template <class T>
  void CreateForm(T*& ref, bool canBeMain = true) {
    ref = nullptr;
    T* object = new T();
    AddComponent(object);
    ref = object;
    if constexpr (std::is_base_of_v<Form, T>) {
      if (!mainForm_ && canBeMain) mainForm_ = object;
      object->DoCreate();
    }
  }

  Form* MainForm() const { return mainForm_.data(); }
  // Forgets the main window without freeing it (tests that create several main windows).
  void SetMainForm(Form* form) { mainForm_ = form; }

  // Shows the main window and runs the message loop until the main window closes or Terminate
  // is called (also from the main window's show step, before the loop starts); then frees what
  // the application owns.
  void Run();
  // Ends the message loop, every nested loop included; when the loop is not running yet, Run
  // does not start it. Terminated() tells that it was asked.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Clears the terminated flag (tests run several programs' worth of windows in one process).
  void ResetTerminated() { terminated_ = false; }

  // Frees every object the application owns, last created first.
  void FreeComponents() { DestroyComponents(); }

 private:
  Application();
  QPointer<Form> mainForm_;
  bool terminated_ = false;
  bool running_ = false;
};

// The application object.
inline Application* App() { return Application::Instance(); }
// Shorthand for App()->Terminate().
void Terminate();

}  // namespace ui
