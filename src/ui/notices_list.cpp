/*
 * Shows notices as rows of a coloured badge beside a wrapping message. setNotices() keeps a copy
 * of the list it was given, compares the next one with it and rebuilds every row on a difference,
 * using noticeRow() for each. NoticesGroup puts such a list in a titled box.
 */
#include "ui/notices_list.h"

#include <QHBoxLayout>

#include "ui/capsule_label.h"
#include "ui/notice_text.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

}  // namespace

NoticesList::NoticesList(QWidget* parent) : QWidget(parent) {
  setObjectName("noticesList");
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(6);
}

void NoticesList::setNotices(const std::vector<NotificationEvent>& notices) {
  // The first call always goes on to build; after that an equal list leaves the row widgets
  // untouched.
  if (built_ && notices == notices_) {
    return;
  }
  built_ = true;
  notices_ = notices;
  // takeAt() hands over the layout item but does not delete the widget it holds, so both are
  // deleted. Index 0 is taken until the layout is empty.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const NotificationEvent& notice : notices_) {
    rows_->addWidget(noticeRow(notice, this));
  }
}

QWidget* NoticesList::noticeRow(const NotificationEvent& notice, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("noticeRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* badge = new CapsuleLabel(text(NoticeText::badgeText(notice.action)),
                                 UiStyle::color(NoticeText::badgeColor(notice.action), 0.18),
                                 UiStyle::color(UiColor::primary), row);
  badge->setObjectName("noticeBadge");
  QFont bold = UiStyle::font(TextStyle::caption2);
  bold.setBold(true);
  badge->setFont(bold);
  layout->addWidget(badge, 0, Qt::AlignTop);

  QLabel* message = UiStyle::label(text(notice.message), TextStyle::callout, UiColor::primary, row);
  message->setObjectName("noticeMessage");
  message->setWordWrap(true);
  // The stretch of 1 gives the message the width the badge leaves over.
  layout->addWidget(message, 1, Qt::AlignTop);
  return row;
}

// "&&" is the title's "&" (a single one would mark a mnemonic).
NoticesGroup::NoticesGroup(QWidget* parent) : QGroupBox("Notices && fallbacks", parent) {
  setObjectName("noticesGroup");
  auto* layout = new QVBoxLayout(this);
  list_ = new NoticesList(this);
  layout->addWidget(list_);
}

}  // namespace velkano
