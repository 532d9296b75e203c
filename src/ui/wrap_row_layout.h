#pragma once

#include <QLayout>
#include <QList>

namespace velkano {

// A row of two items, a leading and a trailing one: side by side (the trailing one at the
// right edge, both centred on the row) when both fit the width, else the trailing one on a
// line of its own below, again at the right edge. Its height follows its width. Add the
// leading item first.
class WrapRowLayout : public QLayout {
 public:
  WrapRowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
  ~WrapRowLayout() override;

  // Whether the two items share one line at `width` (no margins).
  bool oneLine(int width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them only when `apply`); returns the height used.
  int arrange(const QRect& rect, bool apply) const;
  QSize hintOf(int index) const;

  int spacing_;
  int lineSpacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace velkano
