#pragma once

// The window base. A window owns its components in creation order (ui::Owner); its name is its
// objectName. Its life cycle is a set of virtuals that derived windows override:
//   FormCreate  run once by the code that creates the window (ui::Application::CreateForm,
//               CriarForm), after the constructor has built the controls;
//   FormShow    each time the window is shown;
//   FormClose   on every close request (the frame's close box, Close(), the end of a modal run
//               through a modal result); setting the action to caNone keeps the window open.
// Each runs through ui::Guard: the silent abort ends it quietly, other failures are reported.
// Qt's own Escape-closes-the-dialog is switched off, and Enter presses no default button: keys
// act only through the shortcuts of the window's menus, which the window dispatches itself (see
// menus.h), and through the controls' own key handlers.

#include <QDialog>
#include <QPointer>

#include "platform/ui/caption.h"
#include "platform/ui/component.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

class QEventLoop;

namespace ui {

enum class CloseAction { caNone, caHide, caFree, caMinimize };

class Form : public QDialog, public Owner, public Captioned {
  Q_OBJECT
 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  QString Name() const { return objectName(); }
  QString Caption() const override { return windowTitle(); }
  void SetCaption(const QString& caption) override { setWindowTitle(caption); }
  // Size of the area inside the frame.
  void SetClientSize(int width, int height);

  // Life cycle (see above).
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormClose(CloseAction& action) { Q_UNUSED(action); }
  // Runs FormCreate through ui::Guard; called once by the creating code.
  void DoCreate();

  // Shows the window and runs a nested message loop until it closes; returns the modal result
  // (mrCancel when it was closed without one). Raises orvo::Error when the window is already
  // visible. Not QDialog::exec: when the show step closes the window (a start-up that terminates
  // the program, a window that refuses to open), exec would still enter its loop and wait for ever.
  int ShowModal();
  // Setting a modal result other than mrNone during a modal run is a close request.
  void SetModalResult(int result);

  // Shows the window (maximised when its window state says so).
  void Show();
  // A close request: runs FormClose; unless the action is caNone the window hides (ending a
  // modal run), minimises, or hides and is freed later. Closing the application's main window
  // terminates the application. Failures of FormClose go to the caller and keep the window.
  void Close();

  // The window's menus. The main menu is placed along the top; the popup menu opens on a
  // right-click anywhere in the window that does not handle it itself.
  void SetMainMenu(MainMenu* menu);
  void SetPopupMenu(PopupMenu* menu) { popupMenu_ = menu; }

  // Runs the first enabled menu item whose shortcut is `key` (through ui::Guard); false when
  // no item matches.
  bool DispatchShortCut(const QKeySequence& key);

  // QDialog's accept/reject become close requests.
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QPointer<MainMenu> mainMenu_;
  QPointer<PopupMenu> popupMenu_;
  QEventLoop* loop_ = nullptr;
  int modalResult_ = mrNone;
  bool created_ = false;
};

}  // namespace ui
