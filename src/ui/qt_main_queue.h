#pragma once

#include <QObject>

#include "platform/main_queue.h"

namespace velkano {

// The main queue on Qt's event loop: `post` may be called from any thread; tasks run on the
// thread that made the queue (the GUI thread), in posting order.
class QtMainQueue : public MainQueue {
 public:
  QtMainQueue();
  void post(Task task) override;

 private:
  // Lives on the GUI thread; queued calls to it run there.
  QObject context_;
};

}  // namespace velkano
