/*
 * Runs work on one thread per call, or holds it until released, and posts each completion to the
 * queue only after its work has returned.
 */
#include "platform/background_runner.h"

namespace velkano {

ThreadRunner::~ThreadRunner() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void ThreadRunner::start(Work work, Done done) {
  if (loop_) {
    // Counted before the thread exists, so the loop cannot miss a run that has not begun yet.
    loop_->beginWork();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.emplace_back([this, work = std::move(work), done = std::move(done)] {
    work();
    // Posted before endWork, so the loop never sees the work ended with its completion still
    // unqueued.
    queue_.post(done);
    if (loop_) {
      loop_->endWork();
    }
  });
}

void HeldRunner::start(Work work, Done done) {
  runs_.emplace_back(std::move(work), std::move(done));
}

bool HeldRunner::releaseOne() {
  if (runs_.empty()) {
    return false;
  }
  auto [work, done] = std::move(runs_.front());
  // Removed before it runs, so work that calls start() appends to a consistent list.
  runs_.erase(runs_.begin());
  work();
  queue_.post(std::move(done));
  return true;
}

}  // namespace velkano
