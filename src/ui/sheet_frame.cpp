/*
 * Builds the dialog top to bottom: the scroll area that takes all spare height, the line and the
 * footer. Subclasses fill the column through addContent(), then call noDefaultButtons() again for
 * the buttons they added.
 */
#include "ui/sheet_frame.h"

#include <QFrame>
#include <QHBoxLayout>

#include "ui/ui_style.h"

namespace velkano {

SheetFrame::SheetFrame(const QString& name, const QString& title, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(title);
  setFixedSize(width, height);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("sheetScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget(scroll_);
  content->setObjectName("sheetContent");
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(10);
  // This stretch has to stay the column's last item: it takes the spare height below the content,
  // and addContent() counts on it.
  column_->addStretch(1);
  scroll_->setWidget(content);
  root->addWidget(scroll_, 1);

  QFrame* line = UiStyle::divider(this);
  line->setObjectName("sheetDivider");
  root->addWidget(line);

  // The footer.
  auto* footer = new QWidget(this);
  footer->setObjectName("sheetFooter");
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(12, 12, 12, 12);
  row->addStretch(1);
  close_ = UiStyle::button("Close", false, false, footer);
  close_->setObjectName("sheetClose");
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(close_);
  root->addWidget(footer);

  escape_ = new DismissOnEscapeModifier(this, [this] { reject(); });
  noDefaultButtons();
}

void SheetFrame::addContent(QWidget* widget) {
  // Inserts just before the stretch: with two widgets and the stretch count() is 3, so the next
  // widget goes in at 2.
  column_->insertWidget(column_->count() - 1, widget);
}

void SheetFrame::noDefaultButtons() {
  // Reaches nested buttons too, but only those that exist now; in a dialog a new QPushButton is
  // auto-default until told otherwise.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}

}  // namespace velkano
