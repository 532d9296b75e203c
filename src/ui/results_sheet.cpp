/*
 * Fills the sheet from the application state and sends the clicks of the results group back out.
 * The two details flags live in the main view, not here: the actions change them there, and
 * refresh() reads them back and hands them to the results group.
 */
#include "ui/results_sheet.h"

#include "ui/content_view.h"

namespace velkano {

ResultsSheet::ResultsSheet(AppState& state, ContentView& view, QWidget* parent)
    : SheetFrame("resultsSheet", "Verification results", parent), state_(state), view_(view) {
  VerificationResults::Actions actions;
  actions.toggleDetails = [this] { view_.setShowResultDetails(!view_.showResultDetails()); };
  actions.hoverDetails = [this](bool hovered) { view_.setHoverResultDetailsRow(hovered); };
  actions.jump = [this](std::int64_t page) { state_.requestJump(page); };
  results_ = new VerificationResults(std::move(actions), this);
  addContent(results_);
  notices_ = new NoticesGroup(this);
  addContent(notices_);
  refresh();
}

// Without a record the results group is only hidden and keeps its earlier content; the notices are
// set again either way.
void ResultsSheet::refresh() {
  const std::optional<VerificationRecord>& record = state_.lastRecord();
  results_->setVisible(record.has_value());
  if (record) {
    results_->display(*record, state_.lastTermLabels(), view_.showResultDetails(),
                      view_.hoverResultDetailsRow());
    results_->setNameNote(QString::fromStdString(state_.outputNameNote()));
  }
  notices_->setVisible(!state_.notifications().empty());
  notices_->list().setNotices(state_.notifications());
  noDefaultButtons();
}

}  // namespace velkano
