#pragma once

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "state/app_state.h"
#include "ui/line_elided_label.h"

namespace velkano {

// The strip at the bottom of the main view: the status sentence (at most two lines), a busy
// indicator while a run goes, "Results…" while a record is held, and the buttons that reveal,
// copy and export what the last run wrote. refresh() follows the state.
class ResultActions : public QWidget {
 public:
  explicit ResultActions(AppState& state, QWidget* parent = nullptr);
  void refresh();

  LineElidedLabel* statusLabel() const { return status_; }
  QProgressBar* busyIndicator() const { return busy_; }
  QPushButton* resultsButton() const { return results_; }
  QPushButton* revealOutputButton() const { return revealOutput_; }
  QPushButton* revealRecordButton() const { return revealRecord_; }
  QPushButton* copySummaryButton() const { return copySummary_; }
  QPushButton* exportReceiptButton() const { return exportReceipt_; }

 private:
  AppState& state_;
  LineElidedLabel* status_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QPushButton* results_ = nullptr;
  QPushButton* revealOutput_ = nullptr;
  QPushButton* revealRecord_ = nullptr;
  QPushButton* copySummary_ = nullptr;
  QPushButton* exportReceipt_ = nullptr;
};

}  // namespace velkano
