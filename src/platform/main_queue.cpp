/*
 * Keeps posted tasks in a locked deque and runs them on whichever thread calls drain.
 */
#include "platform/main_queue.h"

#include <utility>

namespace velkano {

void ManualQueue::post(Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::size_t ManualQueue::drain() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) {
        return ran;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex released, so the task may call post itself without deadlocking.
    task();
    ++ran;
  }
}

std::size_t ManualQueue::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

}  // namespace velkano
