/*
 * Keeps the list of layout items and answers Qt's layout calls from it. Measuring and placing both
 * go through `arrange`, so a reported height follows the same rules as the real placement.
 */
#include "ui/item_list_layout.h"

namespace velkano {

ItemListLayout::ItemListLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
}

// A layout must delete its items itself. `takeAt` returns null once the list is empty, which ends
// the loop.
ItemListLayout::~ItemListLayout() {
  while (QLayoutItem* item = takeAt(0)) {
    delete item;
  }
}

void ItemListLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int ItemListLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* ItemListLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations ItemListLayout::expandingDirections() const {
  return Qt::Horizontal;
}

bool ItemListLayout::hasHeightForWidth() const {
  return true;
}

// A dry run: nothing moves, and the rectangle's zero height is only a placeholder.
int ItemListLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

void ItemListLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

}  // namespace velkano
