/*
 * Checks that progress calls reach the reporter of the innermost live Scope on the calling thread,
 * and reach nobody otherwise. A stage call is itself reported, with page and count 0, and later
 * page calls carry that stage along until the next one.
 */
#include "platform/run_progress.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velkano {
namespace {

using Stage = RunProgress::Stage;

struct Noted {
  Stage stage;
  std::int64_t page;
  std::int64_t count;
  friend bool operator==(const Noted&, const Noted&) = default;
};

TEST(RunProgress, ReportsReachTheThreadsReporterOnlyInsideItsScopeAndAfterAStage) {
  std::vector<Noted> noted;
  RunProgress::page(1, 5);  // no reporter: nothing happens
  {
    RunProgress::Scope scope([&](const RunProgress::Report& r) {
      noted.push_back({r.stage, r.page, r.pageCount});
    });
    RunProgress::page(1, 5);  // before any stage: not reported
    RunProgress::stage(Stage::precisionPass);
    RunProgress::page(1, 2);
    RunProgress::page(2, 2);
    RunProgress::page(1, 0);  // nothing to count
    RunProgress::stage(Stage::strict);
    RunProgress::page(1, 60);
    // Another thread has no reporter of its own.
    std::thread other([] {
      RunProgress::stage(Stage::outputChecks);
      RunProgress::page(3, 4);
    });
    // Joined while the scope is still open, so the missing reports prove the reporter belongs to
    // one thread and had not simply gone.
    other.join();
  }
  RunProgress::stage(Stage::pixelChecks);
  EXPECT_EQ(noted, (std::vector<Noted>{{Stage::precisionPass, 0, 0},
                                       {Stage::precisionPass, 1, 2},
                                       {Stage::precisionPass, 2, 2},
                                       {Stage::strict, 0, 0},
                                       {Stage::strict, 1, 60}}));
}

TEST(RunProgress, ANestedScopeHandsBackTheOuterReporter) {
  int outer = 0;
  int inner = 0;
  RunProgress::Scope first([&](const RunProgress::Report&) { ++outer; });
  RunProgress::stage(Stage::strict);
  {
    RunProgress::Scope second([&](const RunProgress::Report&) { ++inner; });
    RunProgress::stage(Stage::strict);
  }
  // Goes to the outer reporter again, under the stage set before the nesting: the outer count is
  // one stage plus one page.
  RunProgress::page(1, 1);
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(inner, 1);
}

}  // namespace
}  // namespace velkano
