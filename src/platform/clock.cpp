/*
 * Provides time and delayed tasks from two sources. One forwards to the system clock and the run
 * loop; the other advances by hand, its elapsed time and timer map guarded by one mutex. There a
 * task waits in the map until advance reaches its due time, then goes to the main queue.
 */
#include "platform/clock.h"

#include <vector>

namespace velkano {

std::chrono::system_clock::time_point SystemClock::now() const {
  return std::chrono::system_clock::now();
}

ScheduledTask SystemClock::after(std::chrono::milliseconds delay, MainQueue::Task task) {
  return loop_.postAfter(delay, std::move(task));
}

std::chrono::system_clock::time_point ManualClock::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_ + elapsed_;
}

ScheduledTask ManualClock::after(std::chrono::milliseconds delay, MainQueue::Task task) {
  ScheduledTask handle = ScheduledTask::make();
  std::lock_guard<std::mutex> lock(mutex_);
  // The counter keeps keys unique, so tasks due at the same moment stay in the order they were
  // added.
  timers_.emplace(std::make_pair(elapsed_ + delay, nextTimer_++), Timer{handle, std::move(task)});
  return handle;
}

void ManualClock::advance(std::int64_t milliseconds) {
  std::vector<Timer> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    elapsed_ += std::chrono::milliseconds(milliseconds);
    while (!timers_.empty() && timers_.begin()->first.first <= elapsed_) {
      due.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
  }
  for (Timer& timer : due) {
    // Posted with the lock released; the handle is checked when the task runs, so a late cancel
    // still counts.
    queue_.post([handle = timer.handle, task = std::move(timer.task)] {
      if (!handle.isCancelled()) {
        task();
      }
    });
  }
}

std::chrono::milliseconds ManualClock::elapsed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return elapsed_;
}

std::size_t ManualClock::pendingTimers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t live = 0;
  for (const auto& [key, timer] : timers_) {
    live += timer.handle.isCancelled() ? 0 : 1;
  }
  return live;
}

}  // namespace velkano
