#include "platform/ui/focus.h"

#include <QWidget>

#include "platform/error.h"
#include "platform/ui/dbcontrols.h"

namespace ui {

bool CanFocus(const QWidget* control) {
  if (!control || control->isWindow()) return false;
  for (const QWidget* w = control; !w->isWindow(); w = w->parentWidget()) {
    if (w->isHidden() || !w->isEnabled()) return false;
  }
  return true;
}

void SetFocus(QWidget* control) {
  if (!CanFocus(control))
    throw orvo::Error(QStringLiteral("Não é possível dar o foco a um controle desabilitado ou invisível."));
  // The control that leaves writes its text first; Qt sends no focus-out while the window is
  // inactive, so this does not rely on it.
  if (auto* leaving = dynamic_cast<DataControl*>(control->window()->focusWidget());
      leaving && control->window()->focusWidget() != control)
    leaving->UpdateData();
  control->setFocus(Qt::OtherFocusReason);
}

QWidget* SelectNext(QWidget* window) {
  if (!window) return nullptr;
  window = window->window();
  QWidget* start = window->focusWidget() ? window->focusWidget() : window;
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    if (w->window() != window || w == window) continue;
    if (!(w->focusPolicy() & Qt::TabFocus) || !CanFocus(w)) continue;
    SetFocus(w);
    return w;
  }
  return nullptr;
}

}  // namespace ui
