#pragma once

// Helpers for tests that drive windows on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "platform/ui/component.h"
#include "platform/ui/handler.h"

namespace testsupport {

// The component of that name owned by `owner`, as a T; fails the test when there is none or it
// is of another kind.
template <class T>
T* Component(const ui::Owner& owner, const QString& name) {
  QObject* c = owner.FindComponent(name);
  T* typed = qobject_cast<T*>(c);
  if (!typed) ADD_FAILURE() << "no component " << name.toStdString() << " of the expected kind";
  return typed;
}

// The background colour a control paints its text on (an edit's, a combo box's).
inline QColor Background(const QWidget* control) { return control->palette().color(QPalette::Base); }

// Shows a window and makes it the application's active window, so that focus changes send focus
// events. Whether the window system activates it too is its own affair.
inline void ShowActive(QWidget* window) {
  window->show();
  QApplication::setActiveWindow(window);
}

// Presses a key on the control that has the focus (on `window` when none has it).
inline void PressKeyOnFocus(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QTest::keyClick(target, Qt::Key(key), mods);
}

// Types `text` into the control that has the focus in place of what it holds, then Enter.
inline void FillFocused(const QString& text) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  QTest::keyClicks(w, text);
  QTest::keyClick(w, Qt::Key_Return);
}

// Presses a key combination on a control, as the operator would.
inline void PressKey(QWidget* control, const QKeySequence& key) {
  const QKeyCombination k = key[0];
  QTest::keyClick(control, k.key(), k.keyboardModifiers());
}

// Clicks a button the way code does (also when it is disabled), with the default error report
// around it, as the window's own events run.
inline void Press(QAbstractButton* button) {
  ui::Guard([&] { ui::Click(button); });
}

}  // namespace testsupport
