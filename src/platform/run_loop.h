#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/main_queue.h"
#include "platform/scheduled_task.h"

namespace velkano {

// The main queue of a process without a window system: posted tasks, timers and the count
// of background runs whose completion is still to come, all served by the thread that calls
// runUntilIdle.
class RunLoop : public MainQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void post(Task task) override;
  // Posts `task` once `delay` has passed, unless the handle is cancelled first.
  ScheduledTask postAfter(std::chrono::milliseconds delay, Task task);

  // A background run started / finished posting its completion; runUntilIdle waits for
  // every started one.
  void beginWork();
  void endWork();

  // Runs tasks and due timers in order, waiting for timers and started work, until no task,
  // live timer or work is left.
  void runUntilIdle();
  // Runs the tasks posted so far and those they post, without waiting for timers or work.
  void runPosted();

 private:
  struct Timer {
    ScheduledTask handle;
    Task task;
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  // Keyed by due time, then by a sequence number so equal times keep posting order.
  std::map<std::pair<Clock::time_point, std::uint64_t>, Timer> timers_;
  std::uint64_t nextTimer_ = 0;
  std::size_t pendingWork_ = 0;
};

}  // namespace velkano
