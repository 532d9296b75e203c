#pragma once

#include <functional>
#include <optional>

#include <QFrame>
#include <QScrollArea>

#include "analysis/document_audit.h"
#include "model/preflight_report.h"

namespace velkano {

// The file inventory under the file check row: a popup 640 wide and at most 520 high with the
// box "What's in the file" and, when there is an inventory, the group "Cleanup items". A click
// outside closes it; `hidden` runs whenever it goes away.
class FileInventoryPopover : public QFrame {
  Q_OBJECT

 public:
  static constexpr int popoverWidth = 640;
  static constexpr int maximumHeight = 520;

  explicit FileInventoryPopover(QWidget* anchor);

  // Rebuilds the contents.
  void setContent(const PreflightReport& preflight, const std::optional<DocumentAudit>& audit);
  // Shows it under the anchor's bottom edge, centred on it and kept on the anchor's screen.
  void popUp();
  std::function<void()> hidden;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeInventoryBox(const PreflightReport& preflight,
                            const std::optional<DocumentAudit>& audit);
  QWidget* makeCleanupGroup(const DocumentAudit& audit);
  // The popup's height for its current contents.
  int fittedHeight();

  QWidget* anchor_;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace velkano
