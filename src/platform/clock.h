#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/main_queue.h"
#include "platform/run_loop.h"
#include "platform/scheduled_task.h"

namespace velkano {

// Wall time for name stamps, and delayed tasks on the main queue (the debounce of edits).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // `task` runs on the main queue once `delay` has passed, unless the handle is cancelled
  // before it runs.
  virtual ScheduledTask after(std::chrono::milliseconds delay, MainQueue::Task task) = 0;
};

// The system's clocks, with timers served by the run loop.
class SystemClock : public Clock {
 public:
  explicit SystemClock(RunLoop& loop) : loop_(loop) {}
  std::chrono::system_clock::time_point now() const override;
  ScheduledTask after(std::chrono::milliseconds delay, MainQueue::Task task) override;

 private:
  RunLoop& loop_;
};

// Time that moves only when the test says so. Due tasks are posted to the queue, in due
// order, by advance.
class ManualClock : public Clock {
 public:
  explicit ManualClock(
      MainQueue& queue,
      std::chrono::system_clock::time_point start =
          std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)))
      : queue_(queue), wall_(start) {}

  std::chrono::system_clock::time_point now() const override;
  ScheduledTask after(std::chrono::milliseconds delay, MainQueue::Task task) override;

  void advance(std::int64_t milliseconds);
  std::chrono::milliseconds elapsed() const;
  // Timers neither fired nor cancelled.
  std::size_t pendingTimers() const;

 private:
  struct Timer {
    ScheduledTask handle;
    MainQueue::Task task;
  };
  MainQueue& queue_;
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::milliseconds elapsed_{0};
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, Timer> timers_;
  std::uint64_t nextTimer_ = 0;
};

}  // namespace velkano
