#pragma once

#include <QLayout>
#include <QList>

namespace velkano {

// The item bookkeeping every layout of ours shares: it owns its items, grows horizontally, and
// its height follows its width. A layout says where the items go in `arrange`.
class ItemListLayout : public QLayout {
 public:
  explicit ItemListLayout(QWidget* parent = nullptr);
  ~ItemListLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 protected:
  // Lays the items out in `rect` (moving them only when `apply`); returns the height used.
  virtual int arrange(const QRect& rect, bool apply) const = 0;

  QList<QLayoutItem*> items_;
};

}  // namespace velkano
