#pragma once

#include "ui/item_list_layout.h"

namespace velkano {

// A grid of equal columns at least `minimumColumnWidth` wide and as many as fit:
// ⌊(width + spacing) / (minimum + spacing)⌋, at least one. Items fill their column's width,
// in reading order, top-aligned; each row is as high as its highest item.
class AdaptiveGridLayout : public ItemListLayout {
 public:
  AdaptiveGridLayout(int minimumColumnWidth,
                     int columnSpacing,
                     int rowSpacing,
                     QWidget* parent = nullptr);

  // The number of columns for a width (no margins).
  static int columns(int width, int minimumColumnWidth, int columnSpacing);

  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  int arrange(const QRect& rect, bool apply) const override;

  int minimumColumnWidth_;
  int columnSpacing_;
  int rowSpacing_;
};

}  // namespace velkano
