/*
 * Builds a red strip with a symbol, a semibold title and, pushed to the right edge, a button. A
 * click only sets the view's blocked flag; the view then opens the sheet, and it also decides when
 * the strip is visible.
 */
#include "ui/blocked_banner.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/content_view.h"
#include "ui/ui_style.h"

namespace velkano {

BlockedBanner::BlockedBanner(ContentView& view, QWidget* parent)
    : RoundedPanel(UiStyle::color(UiColor::red, 0.08),
                   UiStyle::color(UiColor::red, 0.50),
                   8,
                   parent) {
  setObjectName("blockedBanner");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(8);
  QLabel* title = UiStyle::label("Export blocked — result is not deliverable", TextStyle::callout,
                                 UiColor::primary, this);
  auto* symbol = new QLabel(this);
  symbol->setObjectName("blockedBannerSymbol");
  // The symbol takes the title's line height, so the two match if the text style changes.
  const int size = QFontMetrics(title->font()).height();
  symbol->setTextFormat(Qt::PlainText);
  symbol->setPixmap(
      UiStyle::tintedSymbol("exclamationmark.octagon.fill", size, UiStyle::color(UiColor::red)));
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  QFont semibold = title->font();
  semibold.setWeight(QFont::DemiBold);
  title->setFont(semibold);
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  review_ = UiStyle::button("Review…", false, true, this);
  review_->setObjectName("blockedReview");
  // The view is captured by reference and has to outlive the strip; `this` as context ends the
  // connection with it.
  connect(review_, &QPushButton::clicked, this, [&view] { view.setShowBlocked(true); });
  row->addWidget(review_, 0, Qt::AlignVCenter);
}

}  // namespace velkano
