#pragma once

#include <optional>
#include <string>

#include <QAbstractButton>

#include "analysis/document_audit.h"
#include "model/preflight_report.h"
#include "state/app_state.h"
#include "ui/file_inventory_popover.h"
#include "ui/ui_style.h"

namespace velkano {

class ContentView;

// The one-line file check of the open file: a dot in the row colour, the summary, the badge
// and "Details". One accessible button; a click opens the file inventory popover (the view's
// `showDiagnostics`), the pointer over it sets the view's `hoverDetails`. refresh() re-reads
// the state and opens or closes the popover to match the flag.
class FileCheckRow : public QAbstractButton {
  Q_OBJECT

 public:
  FileCheckRow(AppState& state, ContentView& view, QWidget* parent = nullptr);
  ~FileCheckRow() override;

  void refresh();
  FileInventoryPopover* popover() const { return popover_; }
  const QString& summary() const { return summary_; }
  const std::optional<QString>& badge() const { return badge_; }
  UiColor rowColor() const { return color_; }
  bool needsAttention() const { return attention_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Shown {
    std::optional<PreflightReport> preflight;
    std::optional<DocumentAudit> audit;
    bool blocked = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  QSize badgeSize() const;
  int detailsWidth() const;

  AppState& state_;
  ContentView& view_;
  FileInventoryPopover* popover_ = nullptr;
  bool popoverOpen_ = false;
  std::optional<Shown> shown_;
  QString summary_;
  std::optional<QString> badge_;
  UiColor color_ = UiColor::green;
  bool attention_ = false;
};

}  // namespace velkano
