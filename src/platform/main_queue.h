#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace velkano {

// The application's one serial queue: everything that touches the application state runs
// on it, one task after another. `post` may be called from any thread.
class MainQueue {
 public:
  using Task = std::function<void()>;

  virtual ~MainQueue() = default;
  virtual void post(Task task) = 0;
};

// A queue that runs nothing until the test drains it.
class ManualQueue : public MainQueue {
 public:
  void post(Task task) override;
  // Runs tasks in order, including those posted meanwhile, until none is left; answers how
  // many ran.
  std::size_t drain();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
};

}  // namespace velkano
