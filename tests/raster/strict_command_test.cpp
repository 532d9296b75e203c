// velkano-dev strict, run as a separate process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "strict_test_support.h"

namespace velkano {
namespace {

using testing::TempDir;

// Runs the strict command through the shell and checks what a caller sees: the exit status, the
// printed text and the files left behind. A good run exits 0 and prints JSON, arguments that are
// refused exit 2 with the usage line, and a redaction that fails exits 1 with its message.
// Standard error is merged into the captured output, so the same string serves for the JSON and
// for the messages.
testing::CommandResult strict(const std::string& arguments) {
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " strict " +
                             arguments + " 2>&1");
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// Setup writes only the input; output_ is just a path until a run creates it, which lets tests
// take its existence as proof that something was written.
class StrictCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = dir_.write("in.pdf", testing::textDocument({"Alpha Secret Omega", "Second line"}));
    output_ = dir_.path() / "out.pdf";
  }
  std::string files() const { return quoted(input_) + " " + quoted(output_); }

  TempDir dir_;
  std::filesystem::path input_;
  std::filesystem::path output_;
};

TEST_F(StrictCommandTest, PrintsTheResultAsJson) {
  testing::CommandResult run =
      strict(files() +
             " --term 0:Secret --region 0:0.1,0.1,0.2,0.05 --style black_bar --tone "
             "dark_gray --dpi 100");
  // Stops here on failure, since the parse below would throw on an error message.
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  nlohmann::json json = nlohmann::json::parse(run.output);
  EXPECT_EQ(json["pageCount"], 1);
  EXPECT_EQ(json["hitsBefore"], 0);
  EXPECT_EQ(json["hitsAfter"], 0);
  EXPECT_EQ(json["termHits"], nlohmann::json::object());
  EXPECT_EQ(json["outputBytes"], std::filesystem::file_size(output_));
  EXPECT_EQ(json["inputBytes"], std::filesystem::file_size(input_));
  EXPECT_TRUE(json["elapsed"].is_number());
  // Omega is not part of the term, so its absence shows that the page's unmarked text cannot be
  // extracted either.
  EXPECT_EQ(testing::popplerText(output_).find("Omega"), std::string::npos);
  // 100 dpi: 850 x 1100 pixels.
  EXPECT_TRUE(testing::survivesInQdf(output_, "/Width 850"));
}

TEST_F(StrictCommandTest, PresetBoxesReplaceThePageSearch) {
  // "PAGE:" alone names the page with no box: nothing of the term's own lines is painted,
  // so the find box is used; a listed box is painted in its place.
  testing::CommandResult run = strict(files() + " --term 0:Secret --box 0: --style black_bar");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  run = strict(quoted(input_) + " " + quoted(dir_.path() / "boxed.pdf") +
               " --term 0:Secret --box 0:300,400,50,50 --style black_bar");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const Rect letter{0, 0, 612, 792};
  RgbaCanvas boxed = testing::renderPage(dir_.path() / "boxed.pdf", 0, letter);
  // The box spans 300 to 350 by 400 to 450, so (325, 425) is its centre; a red value near 0 means
  // the black bar was painted there.
  EXPECT_LT(testing::redAt(boxed, letter, 325, 425), 10);
}

TEST_F(StrictCommandTest, BadArgumentsExitTwo) {
  // The cases run from missing paths or marks, through malformed values such as a polygon of two
  // points or a box of three numbers, to options that exclude each other and an output equal to
  // the input.
  const std::vector<std::string> bad = {
      "",
      quoted(input_),
      files(),
      files() + " --term Secret",
      files() + " --term 0:",
      files() + " --region 0:0.1,0.1",
      files() + " --polygon 0:0.1,0.1,0.2,0.2",
      files() + " --box 0:1,2,3",
      files() + " --box x:1,2,3,4 --term 0:a",
      files() + " --term 0:a --style bold",
      files() + " --term 0:a --tone red",
      files() + " --term 0:a --dpi 0",
      files() + " --term 0:a --dpi -5",
      files() + " --term 0:a --dpi many",
      files() + " --term 0:a --frobnicate",
      files() + " --term 0:a --dpi",
      files() + " --regions-only --term 0:a",
      files() + " --regions-only --region 0:0.1,0.1,0.2,0.2 --box 0:",
      quoted(input_) + " " + quoted(input_) + " --term 0:a",
  };
  for (const std::string& arguments : bad) {
    testing::CommandResult run = strict(arguments);
    EXPECT_EQ(run.exitStatus, 2) << arguments << "\n" << run.output;
    // The usage line ties the status to the argument check rather than to some other failure.
    EXPECT_NE(run.output.find("usage: velkano-dev strict"), std::string::npos) << arguments;
  }
  // Checked once after the loop: a file written by an earlier case would still be there.
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(StrictCommandTest, RedactionErrorsExitOneWithTheirText) {
  struct Case {
    std::string arguments;
    std::string text;
  };
  // These arguments are well formed and fail only in the run: page index 3 of a one-page document,
  // an input that does not exist, and a resolution too large to produce.
  const std::vector<Case> cases = {
      {files() + " --regions-only --region 3:0.1,0.1,0.2,0.2",
       "No pages were selected for redaction."},
      {quoted(dir_.path() / "missing.pdf") + " " + quoted(output_) + " --term 0:a",
       "The input PDF could not be opened."},
      {files() + " --term 0:Secret --dpi 1e9", "The redacted PDF could not be written."},
  };
  for (const Case& c : cases) {
    testing::CommandResult run = strict(c.arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    // The folder must hold the input alone, so neither a partial output nor a temporary file may
    // remain after a failure.
    EXPECT_EQ(testing::folderNames(dir_.path()), (std::vector<std::string>{"in.pdf"}));
  }
}

}  // namespace
}  // namespace velkano
