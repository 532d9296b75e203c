/*
 * Runs the velkano-dev tool through the shell on a small scanned PDF and checks its exit status
 * and the JSON it prints. The fixture writes a fresh scan for each test, and the tests build
 * argument strings around its quoted path. One helper runs the command and another splits its
 * output into JSON values, so a check of printed results first needs a run with the error stream
 * kept out. Uncertain findings are reported in the JSON with exit status 0, while malformed
 * arguments must give exit status 2.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

using testing::ScannedPage;
using testing::TempDir;

// The arguments reach the shell as they stand, so callers must quote paths themselves. Error
// output is dropped by default because one stray message among the results would break the JSON
// parsing; merge it in only where the output serves as a failure message.
testing::CommandResult dev(const std::string& arguments, bool withErrors = false) {
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " " +
                             arguments + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

// Expects one complete JSON value per line. A blank or non-JSON line makes the parser throw, which
// fails the test.
std::vector<nlohmann::json> lines(const std::string& output) {
  std::vector<nlohmann::json> result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    result.push_back(nlohmann::json::parse(line));
  }
  return result;
}

class PixelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here before the scan is written, and the test body does not run.
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev is not built";
    }
    scan_ = dir_.write(
        "scan.pdf",
        testing::scannedDocument({ScannedPage{{"Invoice 2024", "Account 4711 closed"}, 150}}));
  }
  std::string quoted(const std::filesystem::path& p) { return testing::shellQuoted(p.string()); }

  TempDir dir_;
  std::filesystem::path scan_;
};

TEST_F(PixelCommands, OcrPlansPrintsPagesRunsAndFlags) {
  // The scan has only page 0, so the term for page 3 must neither add a plan nor fail the command.
  testing::CommandResult r = dev("ocr-plans " + quoted(scan_) + " --term 0:4711 --term 3:4711");
  ASSERT_EQ(r.exitStatus, 0);
  nlohmann::json plans = nlohmann::json::parse(r.output);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0]["page"], 0);
  EXPECT_EQ(plans[0]["hasInvisibleText"], true);
  EXPECT_EQ(plans[0]["hasImage"], true);
  ASSERT_EQ(plans[0]["runs"].size(), 1u);
  // "4711" is in the second string, "Account 4711 closed", where it starts at character 8 and is 4
  // long: hence 1, 8, 4.
  const Rect word = testing::scannedTextBox(1, 8, 4);
  EXPECT_NEAR(plans[0]["runs"][0][0].get<double>(), word.minX(), 2.0);
  EXPECT_GT(plans[0]["runs"][0][2].get<double>(), 20);
}

TEST_F(PixelCommands, PixelCheckWithTermsAndPlans) {
  // Input and output are the same file, so nothing was removed and the word's ink must be found
  // still there.
  testing::CommandResult removed =
      dev("pixel-check " + quoted(scan_) + " " + quoted(scan_) + " --term 0:4711 --style remove");
  ASSERT_EQ(removed.exitStatus, 0);
  std::vector<nlohmann::json> checks = lines(removed.output);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["status"], "uncertain");
  EXPECT_EQ(checks[0]["detail"], "ink_remains");
  EXPECT_EQ(checks[0]["boxSource"], "text_layer");
  EXPECT_EQ(checks[0]["path"], "text_layer+pixel");
  EXPECT_TRUE(checks[0]["candidate"].is_null());
  EXPECT_GT(checks[0]["inkFraction"].get<double>(), 0.1);

  // With a bar expected, dark pixels alone would prove nothing, so the same pair of files is
  // reported as unchanged instead.
  testing::CommandResult barred = dev("pixel-check " + quoted(scan_) + " " + quoted(scan_) +
                                      " --term 0:4711 --style black_bar --scale 1");
  checks = lines(barred.output);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["detail"], "pixels_unchanged");

  // Two boxes for page 0 make one plan; "1:" is a plan without boxes; a region elsewhere on
  // page 0 takes the blame for ink left behind.
  const Rect word = testing::scannedTextBox(1, 8, 4);
  const std::string box = std::to_string(word.x) + "," + std::to_string(word.y) + "," +
                          std::to_string(word.width) + "," + std::to_string(word.height);
  // Page 1 does not exist in the scan, yet its empty plan still yields a line of its own and the
  // exit status stays 0.
  testing::CommandResult given =
      dev("pixel-check " + quoted(scan_) + " " + quoted(scan_) + " --plan 0:" + box +
          " --plan 0:" + box + " --plan 1: --region-box 0:300,100,50,50");
  ASSERT_EQ(given.exitStatus, 0);
  checks = lines(given.output);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0]["page"], 0);
  EXPECT_EQ(checks[0]["detail"], "ink_remains");
  EXPECT_EQ(checks[0]["boxSource"], "user_region");
  EXPECT_EQ(checks[1]["page"], 1);
  EXPECT_EQ(checks[1]["detail"], "no_hit_geometry");
}

TEST_F(PixelCommands, StrictOutputOfTheScanPasses) {
  const std::filesystem::path out = dir_.path() / "strict.pdf";
  testing::CommandResult strict =
      dev("strict " + quoted(scan_) + " " + quoted(out) + " --term 0:4711 --style remove", true);
  ASSERT_EQ(strict.exitStatus, 0) << strict.output;
  // Compares the original scan with the redacted file, this time leaving the style to its default.
  testing::CommandResult r =
      dev("pixel-check " + quoted(scan_) + " " + quoted(out) + " --term 0:4711");
  ASSERT_EQ(r.exitStatus, 0);
  std::vector<nlohmann::json> checks = lines(r.output);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["status"], "pass");
  EXPECT_EQ(checks[0]["detail"], "ink_pixels_changed");
}

TEST_F(PixelCommands, BadArgumentsExitTwo) {
  const std::string in = quoted(scan_);
  // Terms and plans exclude each other, but one of them is required. A box needs exactly four
  // numbers, finite and without a negative width; an empty list is refused for a region although a
  // plan may have one.
  const std::vector<std::string> bad{
      "ocr-plans",
      "ocr-plans " + in,
      "ocr-plans " + in + " --term 4711",
      "ocr-plans " + in + " --term -1:x",
      "ocr-plans " + in + " " + in + " --term 0:x",
      "pixel-check " + in + " --term 0:x",
      "pixel-check " + in + " " + in,
      "pixel-check " + in + " " + in + " --term 0:x --plan 0:1,2,3,4",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4,5",
      "pixel-check " + in + " " + in + " --plan 0:1,2,-3,4",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,nan",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4 --style bar",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4 --scale 0",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4 --scale",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4 --region-box 0:",
      "pixel-check " + in + " " + in + " --plan 0:1,2,3,4 --frobnicate 1",
  };
  for (const std::string& args : bad) {
    testing::CommandResult r = dev(args, true);
    EXPECT_EQ(r.exitStatus, 2) << args << "\n" << r.output;
  }
}

}  // namespace
}  // namespace velkano
