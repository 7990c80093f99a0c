#pragma once

// Event handlers never let an exception into Qt. Every handler of a window (button clicks, menu
// items and shortcuts, key and mouse hooks, the window's life-cycle events) runs through Guard:
// the silent abort (orvo::Abort) ends the handler with nothing shown; any other failure is shown
// to the operator in an error message box with its message (the default error report), and the
// program goes on.

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QAbstractButton;

namespace ui {

// Runs `fn`, swallowing the silent abort and reporting any other exception. Never throws.
void Guard(const std::function<void()>& fn) noexcept;

// The default error report for an exception caught by the caller: nothing for the silent abort,
// otherwise an error message box with the exception's message. Never throws.
void ReportException(std::exception_ptr error) noexcept;

// The message the default error report shows for an exception ("" for the silent abort).
QString ExceptionMessage(std::exception_ptr error);

// Wraps a callable so that each call runs through Guard; for connecting Qt signals.
template <class F>
auto Handler(F fn) {
  return [fn = std::move(fn)](auto&&... args) { Guard([&] { fn(std::forward<decltype(args)>(args)...); }); };
}

// Click handler of a button, run through Guard when the operator clicks it. ui::Click (and the
// Click() of ui::Button and ui::BitBtn) runs it from code. A button has one click handler; a
// second call replaces it.
void OnClick(QAbstractButton* button, std::function<void()> fn);
// Runs the button's click handler directly, as code that "clicks" a button does: also when the
// button is disabled or hidden, and failures go to the caller. Does nothing without a handler.
void Click(QAbstractButton* button);

}  // namespace ui
