/*
 * Runs the `record-summary` and `receipt` commands of the velkano-dev program through the shell
 * and checks exit status and output. Success gives 0, a record that can't be decoded or a receipt
 * that can't be created gives 1, and missing arguments give 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

// `arguments` reaches the shell as it is, so callers pass paths through `quoted`. Standard error
// is merged into the output, which lets the tests find error messages there.
testing::CommandResult dev(const std::string& arguments) {
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " " +
                             arguments + " 2>&1");
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

class ReceiptCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev is not built";
    }
  }
  const std::filesystem::path fixtures_ = std::filesystem::path(VELKANO_TEST_FIXTURES);
  testing::TempDir dir_;
};

TEST_F(ReceiptCommands, RecordSummaryPrintsTheSummaryOrTheDecodingError) {
  testing::CommandResult ok =
      dev("record-summary " + quoted(fixtures_ / "model/combined.record.json"));
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.output, testing::readFile(fixtures_ / "record/combined.summary.txt"));

  std::string text = testing::readFile(fixtures_ / "model/refused.record.json");
  // 19 is the length of the text being replaced, quotes included. If the fixture no longer held
  // that text, `find` would return npos and `replace` would throw.
  text.replace(text.find("\"outcome\": \"refuse\""), 19, "\"outcome\": \"denied\"");
  testing::CommandResult bad = dev("record-summary " + quoted(dir_.write("bad.json", text)));
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.output.find("outcome"), std::string::npos) << bad.output;
  EXPECT_EQ(dev("record-summary").exitStatus, 2);
}

TEST_F(ReceiptCommands, ReceiptPrintsItsPageCountOrTheError) {
  const auto out = dir_.path() / "r.pdf";
  testing::CommandResult ok =
      dev("receipt " + quoted(fixtures_ / "model/refused.record.json") + " " + quoted(out));
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.output, "1\n");
  EXPECT_TRUE(std::filesystem::exists(out));

  // The directory "no" does not exist, so the receipt can't be created there.
  testing::CommandResult failed = dev("receipt " + quoted(fixtures_ / "model/refused.record.json") +
                                      " " + quoted(dir_.path() / "no" / "r.pdf"));
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_NE(failed.output.find("Unable to create the PDF receipt."), std::string::npos);
  testing::CommandResult usage = dev("receipt " + quoted(out));
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_NE(usage.output.find("usage"), std::string::npos);
}

}  // namespace
}  // namespace velkano
