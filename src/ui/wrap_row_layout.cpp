/*
 * Places the first two items beside each other, or the second below the first when the width is
 * too small. oneLine makes that choice and arrange follows it, both when it only measures (apply
 * false) and when it moves the items, so the height returned for a width matches the placement
 * made at that width.
 */
#include "ui/wrap_row_layout.h"

#include <algorithm>

namespace velkano {

WrapRowLayout::WrapRowLayout(int spacing, int lineSpacing, QWidget* parent)
    : ItemListLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {}

// An absent or empty item counts as 0 by 0, so callers test the size instead of the list.
QSize WrapRowLayout::hintOf(int index) const {
  if (index >= items_.size() || items_.at(index)->isEmpty()) {
    return {0, 0};
  }
  return items_.at(index)->sizeHint();
}

bool WrapRowLayout::oneLine(int width) const {
  const QSize leading = hintOf(0);
  const QSize trailing = hintOf(1);
  if (leading.isEmpty() || trailing.isEmpty()) {
    return true;
  }
  // With a spacing of 8, items 100 and 60 wide need 168: a width of 168 keeps one line, 167 wraps.
  return leading.width() + spacing_ + trailing.width() <= width;
}

QSize WrapRowLayout::sizeHint() const {
  const QSize leading = hintOf(0);
  const QSize trailing = hintOf(1);
  const QMargins m = contentsMargins();
  return {leading.width() + spacing_ + trailing.width() + m.left() + m.right(),
          std::max(leading.height(), trailing.height()) + m.top() + m.bottom()};
}

QSize WrapRowLayout::minimumSize() const {
  // Narrow: one item above the other.
  const QSize leading = hintOf(0);
  const QSize trailing = hintOf(1);
  const QMargins m = contentsMargins();
  return {std::max(leading.width(), trailing.width()) + m.left() + m.right(),
          std::max(leading.height(), trailing.height()) + m.top() + m.bottom()};
}

int WrapRowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const QSize leading = hintOf(0);
  const QSize trailing = hintOf(1);
  // Height of the first line; a wrapped trailing item has no part in it. Heights 20 and 30 give 30
  // side by side, but 20 when wrapped.
  const int first = std::max(leading.height(), oneLine(area.width()) ? trailing.height() : 0);
  const bool below = !oneLine(area.width());
  if (apply) {
    if (!leading.isEmpty()) {
      items_.at(0)->setGeometry(QRect(area.left(), area.top() + (first - leading.height()) / 2,
                                      std::min(leading.width(), area.width()), leading.height()));
    }
    if (!trailing.isEmpty()) {
      const int width = std::min(trailing.width(), area.width());
      const int top =
          below ? area.top() + first + lineSpacing_ : area.top() + (first - trailing.height()) / 2;
      // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 199, an item 60
      // wide starts at 140.
      items_.at(1)->setGeometry(QRect(area.right() + 1 - width, top, width, trailing.height()));
    }
  }
  const int height = below ? first + lineSpacing_ + trailing.height() : first;
  const QMargins m = contentsMargins();
  return height + m.top() + m.bottom();
}

}  // namespace velkano
