#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/background_runner.h"
#include "platform/main_queue.h"

namespace velkano {

// One thread per run, its completion posted to the main queue; the threads are joined when
// the runner goes (a run that is still going is waited for).
class QtThreadRunner : public BackgroundRunner {
 public:
  explicit QtThreadRunner(MainQueue& queue) : queue_(queue) {}
  QtThreadRunner(const QtThreadRunner&) = delete;
  QtThreadRunner& operator=(const QtThreadRunner&) = delete;
  ~QtThreadRunner() override;

  void start(Work work, Done done) override;

 private:
  MainQueue& queue_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace velkano
