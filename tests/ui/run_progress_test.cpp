// A run's progress in the window: its stage as the step above the bar and "page n of N" under
// it while it walks pages, carried from the run's thread through the main queue.

#include <string>

#include <gtest/gtest.h>

#include "platform/run_progress.h"
#include "ui/text_fit.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

struct Shown {
  std::string step;
  std::string detail;
  bool detailVisible = false;
  int bar = 0;
  std::string percent;
};

TEST(RunProgressShown, AStrictRunShowsItsStageAndPageUnderTheBar) {
  WorkspaceHarness w;
  ASSERT_TRUE(w.open(w.document({{"one"}})));
  w.addRegion(0);
  std::vector<Shown> seen;
  // The fake run walks 60 pages in Strict; the window is looked at on page 24 and at the end.
  w.runs.afterWrite = [&](const std::filesystem::path& output) {
    std::filesystem::copy_file(*w.state().inputURL(), output,
                               std::filesystem::copy_options::overwrite_existing);
    RunProgress::stage(RunProgress::Stage::precisionPass);
    RunProgress::page(1, 1);
    RunProgress::stage(RunProgress::Stage::strict);
    for (std::int64_t page = 1; page <= 60; ++page) {
      RunProgress::page(page, 60);
      if (page == 24 || page == 60) {
        // The run's thread is this one here (the held runner): the queue is served now.
        UiHarness::settle();
        SidePanel& panel = w.panel();
        seen.push_back({str(panel.progressStep()->text()), str(panel.progressDetail()->text()),
                        panel.progressDetail()->isVisible(), panel.progressBar()->value(),
                        str(panel.progressPercent()->text())});
        EXPECT_EQ(TextFit::describe(TextFit::problems(*panel.progressBlock())), "");
      }
    }
  };
  w.ui.dialogs.answers.push_back(w.ui.dir.path() / "out.pdf");
  w.state().exportRedacted();
  UiHarness::settle();
  ASSERT_TRUE(w.ui.runner.releaseOne());
  UiHarness::settle();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].step, "Strict: rasterizing pages");
  EXPECT_EQ(seen[0].detail, "page 24 of 60");
  EXPECT_TRUE(seen[0].detailVisible);
  EXPECT_EQ(seen[1].detail, "page 60 of 60");
  EXPECT_GT(seen[1].bar, seen[0].bar) << "the bar moves on";
  EXPECT_GE(seen[0].bar, 650) << "past the pass's share";
  EXPECT_LE(seen[1].bar, 750);
  EXPECT_EQ(seen[1].percent, "75%");

  // The run is over: no page line any more.
  EXPECT_FALSE(w.state().isRunning());
  EXPECT_EQ(w.state().progressDetail(), "");
  EXPECT_FALSE(w.panel().progressDetail()->isVisible());
}

TEST(RunProgressShown, ReportsBeforeAnyStageOrAfterTheRunChangeNothing) {
  WorkspaceHarness w;
  ASSERT_TRUE(w.open(w.document({{"one"}})));
  w.addRegion(0);
  w.runs.afterWrite = [&](const std::filesystem::path& output) {
    std::filesystem::copy_file(*w.state().inputURL(), output,
                               std::filesystem::copy_options::overwrite_existing);
    RunProgress::page(3, 9);  // no stage yet
    UiHarness::settle();
    EXPECT_EQ(w.state().progressDetail(), "");
    EXPECT_EQ(w.state().progressStep(), "Redact content and verify");
  };
  w.ui.dialogs.answers.push_back(w.ui.dir.path() / "out.pdf");
  w.state().exportRedacted();
  UiHarness::settle();
  ASSERT_TRUE(w.ui.runner.releaseOne());
  UiHarness::settle();
  EXPECT_FALSE(w.state().isRunning());
  // Outside a run, a report reaches no state.
  RunProgress::stage(RunProgress::Stage::strict);
  RunProgress::page(1, 2);
  UiHarness::settle();
  EXPECT_EQ(w.state().progressDetail(), "");
}

}  // namespace
}  // namespace velkano::testing
