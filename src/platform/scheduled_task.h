#pragma once

#include <atomic>
#include <memory>

namespace velkano {

// The handle of a task that will run later; cancelling it before it starts keeps it from
// running. Copies share one flag. A default handle refers to no task.
class ScheduledTask {
 public:
  ScheduledTask() = default;
  static ScheduledTask make() { return ScheduledTask(std::make_shared<std::atomic<bool>>(false)); }

  void cancel() const {
    if (cancelled_) {
      cancelled_->store(true);
    }
  }
  bool isCancelled() const { return cancelled_ && cancelled_->load(); }

 private:
  explicit ScheduledTask(std::shared_ptr<std::atomic<bool>> flag) : cancelled_(std::move(flag)) {}
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace velkano
