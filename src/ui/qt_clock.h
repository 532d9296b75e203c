#pragma once

#include <QObject>

#include "platform/clock.h"

namespace velkano {

// Wall time, and delayed tasks on single-shot Qt timers of the GUI thread. A cancelled
// handle keeps its task from running; the timer itself then fires into nothing.
class QtClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
  // Called on the GUI thread.
  ScheduledTask after(std::chrono::milliseconds delay, MainQueue::Task task) override;

 private:
  QObject context_;
};

}  // namespace velkano
