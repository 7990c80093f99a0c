#include "platform/ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>

#include "platform/error.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/handler.h"
#include "platform/ui/menus.h"

namespace ui {

namespace {

// Sees every key press of the program before the focused control does, and hands it to the
// window the control lies on, so that an enabled menu shortcut acts wherever the focus is in
// that window and wins over the control's own use of the key.
class ShortCutDispatcher : public QObject {
 public:
  static void Install() {
    static ShortCutDispatcher* dispatcher = nullptr;
    if (dispatcher || !qApp) return;
    dispatcher = new ShortCutDispatcher;
    dispatcher->setParent(qApp);
    qApp->installEventFilter(dispatcher);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* form = qobject_cast<Form*>(static_cast<QWidget*>(watched)->window());
    if (!form) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_unknown:
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_Meta:
      case Qt::Key_AltGr:
        return false;
      default:
        break;
    }
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    return form->DispatchShortCut(QKeySequence(combination));
  }
};

}  // namespace

Form::Form(QWidget* parent) : QDialog(parent), Owner(this) { ShortCutDispatcher::Install(); }

Form::~Form() {
  if (loop_) loop_->exit();
  DestroyComponents();
}

void Form::SetClientSize(int width, int height) {
  resize(width, height);
  Realign(this);  // a hidden window gets no resize event until it is shown
}

void Form::DoCreate() {
  if (created_) return;
  created_ = true;
  Guard([this] { FormCreate(); });
}

int Form::ShowModal() {
  if (isVisible() || loop_)
    throw orvo::Error(QStringLiteral("Não é possível exibir como modal uma janela que já está visível."));
  modalResult_ = mrNone;
  const Qt::WindowModality previous = windowModality();
  setWindowModality(Qt::ApplicationModal);
  QPointer<Form> guard(this);
  QEventLoop loop;
  loop_ = &loop;
  Show();
  // The show step may already have closed the window.
  if (guard && isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!guard) return mrCancel;
  loop_ = nullptr;
  if (isVisible()) hide();  // the loop was ended from outside (the application terminates)
  setWindowModality(previous);
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

void Form::SetModalResult(int result) {
  modalResult_ = result;
  if (loop_ && result != mrNone) Close();
}

void Form::Show() { show(); }

void Form::Close() {
  CloseAction action = CloseAction::caHide;
  try {
    FormClose(action);
  } catch (...) {
    if (loop_) modalResult_ = mrNone;
    throw;
  }
  if (action == CloseAction::caNone) {
    if (loop_) modalResult_ = mrNone;
    return;
  }
  if (loop_ && modalResult_ == mrNone) modalResult_ = mrCancel;
  const bool mainForm = Application::Instance()->MainForm() == this;
  if (action == CloseAction::caMinimize && !loop_)
    showMinimized();
  else
    hide();
  if (action == CloseAction::caFree) deleteLater();
  if (mainForm) Application::Instance()->Terminate();
}

void Form::SetMainMenu(MainMenu* menu) {
  if (mainMenu_ == menu) return;
  if (mainMenu_) SetAlign(mainMenu_, Align::None);
  mainMenu_ = menu;
  if (!menu) return;
  menu->setParent(this);
  // The menu comes first among the top-aligned controls.
  QList<QWidget*> topAligned;
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w != menu && AlignOf(w) == Align::Top)
      topAligned.append(w);
  for (QWidget* w : topAligned) SetAlign(w, Align::None);
  menu->resize(width(), menu->sizeHint().height());
  SetAlign(menu, Align::Top);
  for (QWidget* w : topAligned) SetAlign(w, Align::Top);
}

bool Form::DispatchShortCut(const QKeySequence& key) {
  QList<MenuItem*> items;
  if (mainMenu_) items += mainMenu_->Items();
  if (popupMenu_) items += popupMenu_->Items();
  MenuItem* item = FindShortCut(items, key);
  if (!item) return false;
  Guard([item] { item->Click(); });
  return true;
}

void Form::accept() {
  modalResult_ = mrOk;
  Guard([this] { Close(); });
}

void Form::reject() {
  Guard([this] { Close(); });
}

void Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) Guard([this] { FormShow(); });
}

void Form::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (loop_ && !event->spontaneous()) loop_->exit();
}

void Form::closeEvent(QCloseEvent* event) {
  // The close request decides itself whether the window goes away.
  event->ignore();
  Guard([this] { Close(); });
}

void Form::keyPressEvent(QKeyEvent* event) {
  // Not QDialog's: Escape closes nothing and Enter presses no default button here.
  QWidget::keyPressEvent(event);
}

void Form::contextMenuEvent(QContextMenuEvent* event) {
  if (!popupMenu_) {
    QDialog::contextMenuEvent(event);
    return;
  }
  popupMenu_->popup(event->globalPos());
  event->accept();
}

}  // namespace ui
