#pragma once

#include <QWidget>

#include "ui/file_check_text.h"
#include "ui/rounded_panel.h"

namespace velkano {

// One fact of "What's in the file": a dot, the title and the value, on the fact's colour
// while it applies.
class RiskBadge : public RoundedPanel {
  Q_OBJECT

 public:
  explicit RiskBadge(const InventoryFact& fact, QWidget* parent = nullptr);
  const InventoryFact& fact() const { return fact_; }

 private:
  InventoryFact fact_;
};

// One cleanup category: a check mark while the export strips something of it, the title and
// "Will strip · <n>" or "Nothing found".
class CleanupChip : public RoundedPanel {
  Q_OBJECT

 public:
  explicit CleanupChip(const CleanupCheck& check, QWidget* parent = nullptr);
  const CleanupCheck& check() const { return check_; }

 private:
  CleanupCheck check_;
};

// A filled circle of one colour.
class StatusDot : public QWidget {
 public:
  StatusDot(int diameter, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace velkano
