/*
 * Lays out the status strip and connects its buttons to the application state. The widgets are
 * made once in the constructor; after that refresh() alone changes them, reading the state anew,
 * so it has to be called after a change for the strip to show it.
 */
#include "ui/result_actions.h"

#include <functional>

#include <QHBoxLayout>

#include "ui/ui_style.h"

namespace velkano {

ResultActions::ResultActions(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName("resultActions");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(10);

  status_ = new LineElidedLabel(2, this);
  status_->setObjectName("statusLine");
  status_->setFont(UiStyle::font(TextStyle::callout));
  row->addWidget(status_, 1, Qt::AlignVCenter);

  busy_ = new QProgressBar(this);
  busy_->setObjectName("busyIndicator");
  // An empty range makes Qt show a moving busy bar without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(48, 10);
  row->addWidget(busy_, 0, Qt::AlignVCenter);

  // Makes one button, connects its action and appends it to the row, so the order of the calls
  // below is the order on screen.
  auto button = [this, row](const char* name, const char* title, std::function<void()> act) {
    auto* made = new QPushButton(title, this);
    made->setObjectName(name);
    connect(made, &QPushButton::clicked, this, std::move(act));
    row->addWidget(made, 0, Qt::AlignVCenter);
    return made;
  };
  results_ = button("resultsButton", "Results…", [this] { state_.resultsSheetPresented = true; });
  revealOutput_ =
      button("revealOutputButton", "Show PDF in file manager", [this] { state_.revealOutput(); });
  revealRecord_ = button("revealRecordButton", "Show record in file manager",
                         [this] { state_.revealRecord(); });
  copySummary_ =
      button("copySummaryButton", "Copy record summary", [this] { state_.copyRecordSummary(); });
  exportReceipt_ =
      button("exportReceiptButton", "Export receipt…", [this] { state_.exportReceipt(); });
  refresh();
}

// "Results…" disappears without a record, while the other buttons keep their place and are only
// disabled. The PDF button depends on the output's URL, the last three on the record's.
void ResultActions::refresh() {
  status_->setFullText(QString::fromStdString(state_.status()));
  busy_->setVisible(state_.isRunning());
  results_->setVisible(state_.lastRecord().has_value());
  const bool output = state_.outputURL().has_value();
  const bool record = state_.recordURL().has_value();
  revealOutput_->setEnabled(output);
  revealRecord_->setEnabled(record);
  copySummary_->setEnabled(record);
  exportReceipt_->setEnabled(record);
}

}  // namespace velkano
