#pragma once

#include "state/app_state.h"
#include "ui/notices_list.h"
#include "ui/sheet_frame.h"
#include "ui/verification_results.h"

namespace velkano {

class ContentView;

// "Verification results": the results group of the last record (when there is one), then the
// notices. refresh() follows the state and the main view's two details flags.
class ResultsSheet : public SheetFrame {
 public:
  ResultsSheet(AppState& state, ContentView& view, QWidget* parent = nullptr);
  void refresh();

  VerificationResults& results() const { return *results_; }
  NoticesGroup& noticesGroup() const { return *notices_; }

 private:
  AppState& state_;
  ContentView& view_;
  VerificationResults* results_ = nullptr;
  NoticesGroup* notices_ = nullptr;
};

}  // namespace velkano
