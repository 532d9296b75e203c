#pragma once

#include <vector>

#include <QGroupBox>
#include <QVBoxLayout>
#include <QWidget>

#include "model/notification_event.h"

namespace velkano {

// The notices of the file or the last run, one row per event in list order (an event whose
// code repeats an earlier one gets its own row): a capsule with the action in capitals in the
// action's colour, then the message. An event's detail is not shown.
class NoticesList : public QWidget {
 public:
  explicit NoticesList(QWidget* parent = nullptr);
  // Rebuilds the rows when the list differs from the one shown.
  void setNotices(const std::vector<NotificationEvent>& notices);
  const std::vector<NotificationEvent>& notices() const { return notices_; }
  // One row: badge and message.
  static QWidget* noticeRow(const NotificationEvent& notice, QWidget* parent);

 private:
  QVBoxLayout* rows_ = nullptr;
  std::vector<NotificationEvent> notices_;
  bool built_ = false;
};

// The group box "Notices & fallbacks" around a notices list, as both sheets show it.
class NoticesGroup : public QGroupBox {
 public:
  explicit NoticesGroup(QWidget* parent = nullptr);
  NoticesList& list() const { return *list_; }

 private:
  NoticesList* list_ = nullptr;
};

}  // namespace velkano
