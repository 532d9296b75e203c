/*
 * Serves tasks, timers and a count of outstanding work from one thread, with mutex_ guarding all
 * three. Posting, adding a timer and ending work signal wake_, and runUntilIdle then looks at
 * everything afresh. Tasks run with the lock released, so they may post or add timers.
 */
#include "platform/run_loop.h"

namespace velkano {

void RunLoop::post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

ScheduledTask RunLoop::postAfter(std::chrono::milliseconds delay, Task task) {
  ScheduledTask handle = ScheduledTask::make();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.emplace(std::make_pair(Clock::now() + delay, nextTimer_++),
                    Timer{handle, std::move(task)});
  }
  wake_.notify_all();
  return handle;
}

void RunLoop::beginWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pendingWork_;
}

void RunLoop::endWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A surplus call leaves the count at 0 instead of wrapping the unsigned value.
    if (pendingWork_ > 0) {
      --pendingWork_;
    }
  }
  wake_.notify_all();
}

void RunLoop::runPosted() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void RunLoop::runUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Timers cancelled meanwhile are forgotten; due ones join the tasks in due order.
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->second.handle.isCancelled()) {
        it = timers_.erase(it);
      } else if (it->first.first <= Clock::now()) {
        ScheduledTask handle = it->second.handle;
        Task task = std::move(it->second.task);
        tasks_.push_back([handle, task = std::move(task)] {
          // Checked again at run time, since a task ahead of this one in the queue may cancel it
          // after it came due.
          if (!handle.isCancelled()) {
            task();
          }
        });
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
    if (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (!timers_.empty()) {
      // A post or a sooner timer ends the wait early. Cancelling does not signal, so a cancelled
      // timer may hold the loop until its due time.
      wake_.wait_until(lock, timers_.begin()->first.first);
      continue;
    }
    if (pendingWork_ > 0) {
      wake_.wait(lock);
      continue;
    }
    return;
  }
}

}  // namespace velkano
