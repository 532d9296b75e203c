#pragma once

#include "ui/item_list_layout.h"

namespace velkano {

// A row of two items, a leading and a trailing one: side by side (the trailing one at the
// right edge, both centred on the row) when both fit the width, else the trailing one on a
// line of its own below, again at the right edge. Its height follows its width. Add the
// leading item first.
class WrapRowLayout : public ItemListLayout {
 public:
  WrapRowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);

  // Whether the two items share one line at `width` (no margins).
  bool oneLine(int width) const;

  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  int arrange(const QRect& rect, bool apply) const override;
  QSize hintOf(int index) const;

  int spacing_;
  int lineSpacing_;
};

}  // namespace velkano
