#pragma once

// Focus rules of the windows.

class QWidget;

namespace ui {

// True when the control can take the focus: it lies on a window, and it and every control that
// contains it, up to that window, are visible and enabled. "Visible" is the control's own
// visible flag (it need not be on screen: the window may not be shown yet); a control on a page
// of a page control that is not the current page is not visible.
bool CanFocus(const QWidget* control);

// Gives the control the focus; raises orvo::Error when it cannot take it. A data-bound control
// that loses the focus writes what it holds into its field first, also when the window is not
// the active one.
void SetFocus(QWidget* control);

// Moves the focus of `window` to the next control in tab order that is a tab stop and can take
// the focus (after the last one, the first). Returns the control that got the focus, or nullptr.
QWidget* SelectNext(QWidget* window);

}  // namespace ui
