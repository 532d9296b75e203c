/*
 * Queues each task as a call on context_, never running it inside post().
 */
#include "ui/qt_main_queue.h"

#include <utility>

#include <QMetaObject>

namespace velkano {

QtMainQueue::QtMainQueue() = default;

void QtMainQueue::post(Task task) {
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace velkano
