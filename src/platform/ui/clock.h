#pragma once

#include <QDateTime>
#include <functional>

namespace ui {

// The local date and time as the windows read it (the stamps of new tab sheets and edits). Tests
// that need a given instant set their own clock; an empty function gives the system's back.
QDateTime Now();
void SetClock(std::function<QDateTime()> clock);

}  // namespace ui
