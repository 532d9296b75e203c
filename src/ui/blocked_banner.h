#pragma once

#include <QPushButton>

#include "ui/rounded_panel.h"

namespace velkano {

class ContentView;

// "Export blocked — result is not deliverable": the red strip shown while an export is
// blocked; "Review…" opens the "Notices & fallbacks" sheet.
class BlockedBanner : public RoundedPanel {
  Q_OBJECT

 public:
  explicit BlockedBanner(ContentView& view, QWidget* parent = nullptr);
  QPushButton* reviewButton() const { return review_; }

 private:
  QPushButton* review_ = nullptr;
};

}  // namespace velkano
