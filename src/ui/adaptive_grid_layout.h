#pragma once

#include <QLayout>
#include <QList>

namespace velkano {

// A grid of equal columns at least `minimumColumnWidth` wide and as many as fit:
// ⌊(width + spacing) / (minimum + spacing)⌋, at least one. Items fill their column's width,
// in reading order, top-aligned; each row is as high as its highest item.
class AdaptiveGridLayout : public QLayout {
 public:
  AdaptiveGridLayout(int minimumColumnWidth,
                     int columnSpacing,
                     int rowSpacing,
                     QWidget* parent = nullptr);
  ~AdaptiveGridLayout() override;

  // The number of columns for a width (no margins).
  static int columns(int width, int minimumColumnWidth, int columnSpacing);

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

  int minimumColumnWidth_;
  int columnSpacing_;
  int rowSpacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace velkano
