/*
 * Lays out the items that are not empty in a grid whose column count follows from the available
 * width. arrange() both measures and places: with `apply` false it runs the same arithmetic
 * without setting geometry, so the height it returns matches the rows it would place. Empty items
 * are left out before the rows are cut, so they leave no gap in the grid.
 */
#include "ui/adaptive_grid_layout.h"

#include <algorithm>

#include <QWidget>

namespace velkano {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth,
                                       int columnSpacing,
                                       int rowSpacing,
                                       QWidget* parent)
    : ItemListLayout(parent),
      minimumColumnWidth_(std::max(1, minimumColumnWidth)),
      columnSpacing_(std::max(0, columnSpacing)),
      rowSpacing_(std::max(0, rowSpacing)) {}

// n columns take n * minimum + (n - 1) * spacing, so one extra spacing is added to the width
// before dividing: width 500, minimum 150 and spacing 10 give 510 / 160 = 3. The sums are 64-bit
// so that large ints cannot overflow.
int AdaptiveGridLayout::columns(int width, int minimumColumnWidth, int columnSpacing) {
  const long long room = static_cast<long long>(width) + columnSpacing;
  const long long step =
      static_cast<long long>(std::max(1, minimumColumnWidth)) + std::max(0, columnSpacing);
  if (room <= 0) {
    return 1;
  }
  return static_cast<int>(std::max(1LL, room / step));
}

QSize AdaptiveGridLayout::sizeHint() const {
  return minimumSize();
}

QSize AdaptiveGridLayout::minimumSize() const {
  // The height follows the width (heightForWidth); on its own the grid needs one column and
  // its tallest item.
  QMargins m = contentsMargins();
  int tallest = 0;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) {
      tallest = std::max(tallest, item->minimumSize().height());
    }
  }
  return {minimumColumnWidth_ + m.left() + m.right(), tallest + m.top() + m.bottom()};
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
  QMargins m = contentsMargins();
  QRect area = rect.marginsRemoved(m);
  const int n = columns(area.width(), minimumColumnWidth_, columnSpacing_);
  // Leftover width is shared out equally: 500 wide with three columns and spacing 10 gives (500 -
  // 20) / 3 = 160 each. The clamp covers an area narrower than its margins.
  const int columnWidth = std::max(0, (area.width() - (n - 1) * columnSpacing_) / n);
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) {
      shown.append(item);
    }
  }
  int y = area.top();
  for (qsizetype start = 0; start < shown.size(); start += n) {
    const qsizetype end = std::min(shown.size(), start + n);
    int rowHeight = 0;
    for (qsizetype i = start; i < end; ++i) {
      QLayoutItem* item = shown.at(i);
      int h =
          item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
      rowHeight = std::max(rowHeight, h);
    }
    if (apply) {
      for (qsizetype i = start; i < end; ++i) {
        const int column = static_cast<int>(i - start);
        shown.at(i)->setGeometry(QRect(area.left() + column * (columnWidth + columnSpacing_), y,
                                       columnWidth, rowHeight));
      }
    }
    y += rowHeight;
    // Spacing goes between rows only, so the last row adds none to the returned height.
    if (end < shown.size()) {
      y += rowSpacing_;
    }
  }
  return y - area.top() + m.top() + m.bottom();
}

}  // namespace velkano
