/*
 * Keeps a single replaceable process-wide clock; Now calls it when one is set and otherwise reads
 * the system time.
 */
#include "platform/ui/clock.h"

namespace ui {

namespace {
std::function<QDateTime()>& Clock() {
  static std::function<QDateTime()> clock;
  return clock;
}
}  // namespace

QDateTime Now() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

void SetClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

}  // namespace ui
