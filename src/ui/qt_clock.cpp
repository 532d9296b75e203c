/*
 * Reads the system clock and runs delayed tasks that the returned handle can cancel.
 */
#include "ui/qt_clock.h"

#include <utility>

#include <QTimer>

namespace velkano {

std::chrono::system_clock::time_point QtClock::now() const {
  return std::chrono::system_clock::now();
}

ScheduledTask QtClock::after(std::chrono::milliseconds delay, MainQueue::Task task) {
  ScheduledTask handle = ScheduledTask::make();
  // With context_ as receiver, timers still waiting are dropped when the clock is destroyed.
  QTimer::singleShot(delay, &context_, [handle, task = std::move(task)] {
    if (!handle.isCancelled()) {
      task();
    }
  });
  return handle;
}

}  // namespace velkano
