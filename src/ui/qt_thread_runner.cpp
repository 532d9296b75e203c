/*
 * Every started thread stays in the list until destruction, where the list is swapped out under
 * the lock and joined with the mutex free.
 */
#include "ui/qt_thread_runner.h"

#include <utility>

namespace velkano {

QtThreadRunner::~QtThreadRunner() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void QtThreadRunner::start(Work work, Done done) {
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.emplace_back([this, work = std::move(work), done = std::move(done)] {
    work();
    queue_.post(done);
  });
}

}  // namespace velkano
