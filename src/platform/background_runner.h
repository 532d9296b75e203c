#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/main_queue.h"
#include "platform/run_loop.h"

namespace velkano {

// Runs one piece of work away from the main queue; `done` then runs on the main queue.
// `work` gets copies of what it needs and touches no application state.
class BackgroundRunner {
 public:
  using Work = std::function<void()>;
  using Done = std::function<void()>;

  virtual ~BackgroundRunner() = default;
  virtual void start(Work work, Done done) = 0;
};

// One thread per run; completions are posted to the main queue (a run loop also waits for
// them). Threads are joined when the runner goes (a run still going is waited for).
class ThreadRunner : public BackgroundRunner {
 public:
  explicit ThreadRunner(RunLoop& loop) : queue_(loop), loop_(&loop) {}
  // A queue served by another event loop (the windows').
  explicit ThreadRunner(MainQueue& queue) : queue_(queue) {}
  ThreadRunner(const ThreadRunner&) = delete;
  ThreadRunner& operator=(const ThreadRunner&) = delete;
  ~ThreadRunner() override;

  void start(Work work, Done done) override;

 private:
  MainQueue& queue_;
  RunLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Holds every run until the test releases it; the work then runs on the caller's thread and
// its completion is posted to the queue.
class HeldRunner : public BackgroundRunner {
 public:
  explicit HeldRunner(MainQueue& queue) : queue_(queue) {}

  void start(Work work, Done done) override;
  std::size_t held() const { return runs_.size(); }
  // Runs the oldest held run; false when none is held.
  bool releaseOne();

 private:
  MainQueue& queue_;
  std::vector<std::pair<Work, Done>> runs_;
};

}  // namespace velkano
