#pragma once

#include <functional>

#include <QAbstractButton>

namespace velkano {

// The "Details" disclosure row: a chevron turned down while open, the word "Details", the
// whole row clickable, a faint background while the pointer is over it. No focus ring. The
// pointer's entering and leaving go to `hovered`; the owner keeps the flags.
class DetailsToggle : public QAbstractButton {
 public:
  explicit DetailsToggle(std::function<void(bool)> hovered, QWidget* parent = nullptr);
  void setExpanded(bool expanded);
  void setHovered(bool hovered);
  bool expanded() const { return expanded_; }
  bool hovered() const { return hovered_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void(bool)> onHover_;
  bool expanded_ = false;
  bool hovered_ = false;
};

}  // namespace velkano
