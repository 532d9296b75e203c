// velkano-dev proof, run as a separate process on outputs of velkano-dev strict.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "strict_test_support.h"

namespace velkano {
namespace {

using testing::TempDir;

// Runs velkano-dev through the shell and checks the verdict of its proof command on PDFs made by
// its strict command. The fixture writes one input, strictOutput makes a marked copy of it, and
// proof then compares the two under the same term. Standard error is merged into the captured
// output, so a successful proof must print nothing besides its JSON.
std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

testing::CommandResult dev(const std::string& arguments) {
  return testing::runCommand(quoted(testing::velkanoDevPath()) + " " + arguments + " 2>&1");
}

class ProofCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, so a build without the tool does not count
    // as a failure.
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
    // "Secret" in Helvetica 12 from (72, 700): x 72 to about 112, the line 697 to 709.
    input_ = dir_.write("in.pdf", testing::textDocument({"Secret words", "Second line"}));
  }
  std::filesystem::path strictOutput(const std::string& name, const std::string& marks) {
    const std::filesystem::path output = dir_.path() / name;
    const testing::CommandResult run =
        dev("strict " + quoted(input_) + " " + quoted(output) + " " + marks);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    return output;
  }

  TempDir dir_;
  std::filesystem::path input_;
};

TEST_F(ProofCommandTest, PrintsOnePageALineAndExitsByTheVerdict) {
  const std::string term = " --term 0:Secret --style black_bar";
  const std::filesystem::path marked = strictOutput("marked.pdf", term);
  testing::CommandResult proof = dev("proof " + quoted(input_) + " " + quoted(marked) + term);
  ASSERT_EQ(proof.exitStatus, 0) << proof.output;
  // Parsing the whole output as one value throws if a second JSON line follows.
  nlohmann::json page = nlohmann::json::parse(proof.output);
  EXPECT_EQ(page["page"], 0);
  EXPECT_EQ(page["detail"], "covered");
  EXPECT_EQ(page["boxes"], 6);
  EXPECT_EQ(page["failedBoxes"], 0);

  // The bar painted a line higher than the word.
  const std::filesystem::path missed = strictOutput("missed.pdf", term + " --box 0:70,712,45,14");
  proof = dev("proof " + quoted(input_) + " " + quoted(missed) + term);
  ASSERT_EQ(proof.exitStatus, 4) << proof.output;
  page = nlohmann::json::parse(proof.output);
  EXPECT_EQ(page["detail"], "ink_uncovered");
  EXPECT_EQ(page["failedBoxes"], 6);

  // A missing output path exits 2, distinct from the 4 of a failed proof.
  EXPECT_EQ(dev("proof " + quoted(input_)).exitStatus, 2);
}

}  // namespace
}  // namespace velkano
