// What the export runs report while they go: each stage as it begins and the page they are on
// where they walk pages, to the reporter of the thread that runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/combined_pipeline.h"
#include "pipeline/region_pipeline.h"
#include "platform/run_progress.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using Stage = RunProgress::Stage;

// Runs the combined and region pipelines on small documents and checks which progress reports
// arrive. A RunProgress::Scope, alive only for the block around a run, passes each report to a
// callback that appends it to Seen, and the checks read the list after the block. Seen tells two
// kinds of report apart by pageCount: zero announces a stage, above zero is a page within it. The
// last test runs without a Scope and asks only that the output is still released.
struct Seen {
  std::vector<RunProgress::Report> reports;

  // Page reports do not count here, so a stage that reports pages without being announced first is
  // not found.
  bool stage(Stage stage) const {
    for (const RunProgress::Report& r : reports) {
      if (r.stage == stage && r.pageCount == 0) {
        return true;
      }
    }
    return false;
  }
  // The pages reported in a stage, in order.
  std::vector<std::int64_t> pages(Stage stage) const {
    // Order and repeats are kept, so comparing with a full list fails on a page that is skipped,
    // reported twice or out of turn.
    std::vector<std::int64_t> list;
    for (const RunProgress::Report& r : reports) {
      if (r.stage == stage && r.pageCount > 0) {
        list.push_back(r.page);
      }
    }
    return list;
  }
};

// One inner list per page, each with a single line that the tests read as lines[0]. The printed
// number starts at 1, so the page with index 1 says "Page 2 Account 4471".
std::vector<std::vector<std::string>> pages(int count) {
  std::vector<std::vector<std::string>> all;
  for (int i = 0; i < count; ++i) {
    all.push_back({"Page " + std::to_string(i + 1) + " Account 4471"});
  }
  return all;
}

TEST(RunProgressReports, ACombinedRunReportsItsPassAndItsChecksPageByPage) {
  testing::TempDir dir;
  // The lambda is called on the spot and only its result, the finished document, is written to the
  // file.
  const std::filesystem::path many = dir.write("many.pdf", [] {
    std::vector<testing::SimplePage> built;
    for (const auto& lines : pages(6)) {
      built.push_back({"BT /F1 12 Tf 72 700 Td (" + lines[0] + ") Tj ET"});
    }
    return testing::simpleDocument(built);
  }());
  Seen seen;
  {
    // The callback holds a reference to seen, which is why seen is declared outside the block and
    // outlives the scope.
    RunProgress::Scope scope([&](const RunProgress::Report& r) { seen.reports.push_back(r); });
    // The targets are the pages with index 1 and 4. The pass reports its position among the
    // targets, hence 1, 2 below and not 2, 5.
    CombinedPipelineResult result = CombinedPipeline::run(
        many, dir.path() / "out.pdf", {{1, {"Account"}}, {4, {"Account"}}}, {},
        TextRedactionStyle::remove, BarTone::black, ImageFillColor::black, false);
    ASSERT_TRUE(result.outputURL);
  }
  EXPECT_TRUE(seen.stage(Stage::precisionPass));
  EXPECT_TRUE(seen.stage(Stage::outputChecks));
  // The pass walks its two target pages; the checks every page of the output.
  EXPECT_EQ(seen.pages(Stage::precisionPass), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(seen.pages(Stage::outputChecks), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // Each page report must also carry the total, here all six pages of the output. The announcement
  // of the stage has a count of zero and is passed over.
  for (const RunProgress::Report& r : seen.reports) {
    if (r.stage == Stage::outputChecks && r.pageCount > 0) {
      EXPECT_EQ(r.pageCount, 6);
    }
  }
}

TEST(RunProgressReports, AStrictRunReportsEveryRasterizedPage) {
  testing::TempDir dir;
  std::vector<testing::SimplePage> built;
  for (const auto& lines : pages(3)) {
    built.push_back({"BT /F1 12 Tf 72 700 Td (" + lines[0] + ") Tj ET"});
  }
  const std::filesystem::path input = dir.write("in.pdf", testing::simpleDocument(built));
  Seen seen;
  {
    RunProgress::Scope scope([&](const RunProgress::Report& r) { seen.reports.push_back(r); });
    // A pass that asks for Strict: the target pages are rasterized.
    PipelineEngines engines = PipelineEngines::standard();
    engines.combinedPass = [](auto&&...) {
      CombinedRedactionResult pass;
      pass.requiresStrict = true;
      return pass;
    };
    // Pages 0 and 2 of three are targets; the page between them has no term marked and must not
    // appear in the reports.
    CombinedPipelineResult result = CombinedPipeline::run(
        input, dir.path() / "out.pdf", {{0, {"Account"}}, {2, {"Account"}}}, {},
        TextRedactionStyle::remove, BarTone::black, ImageFillColor::black, false, false, engines);
    ASSERT_TRUE(result.outputURL);
  }
  EXPECT_TRUE(seen.stage(Stage::strict));
  EXPECT_EQ(seen.pages(Stage::strict), (std::vector<std::int64_t>{1, 2}));
  for (const RunProgress::Report& r : seen.reports) {
    if (r.stage == Stage::strict && r.pageCount > 0) {
      // The total counts the rasterized pages, not the three pages of the document.
      EXPECT_EQ(r.pageCount, 2);
    }
  }
}

TEST(RunProgressReports, ARegionRunReportsItsPassPages) {
  testing::TempDir dir;
  std::vector<testing::SimplePage> built;
  for (const auto& lines : pages(4)) {
    built.push_back({"BT /F1 12 Tf 72 700 Td (" + lines[0] + ") Tj ET"});
  }
  const std::filesystem::path input = dir.write("in.pdf", testing::simpleDocument(built));
  Seen seen;
  {
    RunProgress::Scope scope([&](const RunProgress::Report& r) { seen.reports.push_back(r); });
    // One region each on the pages with index 1 and 3 of four. As with terms, the pass counts its
    // targets, so the reports say 1 and 2.
    RegionPipelineResult result = RegionPipeline::run(
        input, dir.path() / "out.pdf",
        {RegionSelection::rectangle(1, {0.05, 0.05}, {0.5, 0.2}, std::nullopt, true, false),
         RegionSelection::rectangle(3, {0.05, 0.05}, {0.5, 0.2}, std::nullopt, true, false)},
        TextRedactionStyle::remove, BarTone::black, ImageFillColor::black, false);
    ASSERT_TRUE(result.outputURL);
  }
  EXPECT_TRUE(seen.stage(Stage::precisionPass));
  EXPECT_TRUE(seen.stage(Stage::outputChecks));
  EXPECT_EQ(seen.pages(Stage::precisionPass), (std::vector<std::int64_t>{1, 2}));
}

TEST(RunProgressReports, WithoutAReporterARunGoesOnAsBefore) {
  testing::TempDir dir;
  const std::filesystem::path input = dir.write("in.pdf", testing::textDocument({"Account 4471"}));
  // No Scope is set up here, so the pipeline's reports have no callback from this test to go to.
  CombinedPipelineResult result = CombinedPipeline::run(
      input, dir.path() / "out.pdf", {{0, {"Account"}}}, {}, TextRedactionStyle::remove,
      BarTone::black, ImageFillColor::black, false);
  EXPECT_TRUE(result.outputURL);
}

}  // namespace
}  // namespace velkano
