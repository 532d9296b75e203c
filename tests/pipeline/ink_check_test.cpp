// The independent ink check of the tests (tests/support/ink_check.h) on known pages: an
// untouched page keeps every edge, an export removes them in both styles, a page with the
// term's lower half covered keeps about half.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

class InkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveProgram("pdftotext") || !testing::haveProgram("pdftoppm")) {
      GTEST_SKIP() << "poppler-utils missing";
    }
  }
  testing::TempDir dir;
};

TEST_F(InkCheck, FindsTermWordsAcrossHyphensAndLines) {
  const std::vector<testing::PopplerWord> words =
      testing::popplerWords(fixture("reportlab.pdf"), 1);
  ASSERT_FALSE(words.empty());
  const auto name = testing::termWords(words, "Jonathan Harker");
  ASSERT_EQ(name.size(), 2u);  // broken at the line end, and on the "Signed" line
  EXPECT_EQ(name[0].front().text, "Jonathan");
  EXPECT_EQ(name[0].back().text, "Harker,");
  const auto place = testing::termWords(words, "Transylvania");
  ASSERT_EQ(place.size(), 1u);
  EXPECT_EQ(place[0].size(), 2u);  // "Transyl-" and "vania"
  EXPECT_TRUE(testing::termWords(words, "Mina Murray").empty());
}

TEST_F(InkCheck, UntouchedPageKeepsEveryEdge) {
  const std::filesystem::path file = fixture("reportlab.pdf");
  const testing::TermInkCheck check = testing::checkTermInk(file, file, 0, {"Falcon"});
  ASSERT_TRUE(check.rendered);
  ASSERT_EQ(check.boxes.size(), 2u);
  EXPECT_GT(check.ink.edges, 100);
  EXPECT_EQ(check.ink.edgesLeft, check.ink.edges);
}

TEST_F(InkCheck, HalfCoveredTermKeepsAboutHalf) {
  // Page 0 of the fixture with a black rectangle over the lower half of the title's "Falcon"
  // (reportlab.pdf: baseline 770, 11 pt Helvetica, x 72 to 105).
  const std::filesystem::path input = fixture("reportlab.pdf");
  const std::filesystem::path covered = dir.path() / "covered.pdf";
  testing::writeFile(dir.path() / "bar.pdf",
                     testing::simpleDocument({{"0 g 70 766 40 7.4 re f", "", "[0 0 595 842]"}}));
  ASSERT_EQ(testing::runCommand("qpdf --overlay " + quoted(dir.path() / "bar.pdf") + " -- " +
                                quoted(input) + " " + quoted(covered) + " 2>&1")
                .exitStatus,
            0);
  testing::TermInkCheck check = testing::checkTermInk(input, covered, 0, {"Falcon"});
  ASSERT_TRUE(check.rendered);
  // Only the title's occurrence is half covered.
  check.boxes.resize(1);
  const testing::GrayImage before = testing::popplerGray(input, 0, 150, false);
  const testing::GrayImage after = testing::popplerGray(covered, 0, 150, false);
  const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, check.boxes, 150);
  EXPECT_GT(ink.share(), 0.25);
  EXPECT_LT(ink.share(), 0.75);
}

TEST_F(InkCheck, ExportLeavesNoEdgeInEitherStyle) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev not built";
  }
  const std::filesystem::path input = fixture("reportlab.pdf");
  for (const std::string style : {"remove", "black_bar"}) {
    const std::filesystem::path out = dir.path() / (style + ".pdf");
    const testing::CommandResult run =
        testing::runCommand(quoted(testing::velkanoDevPath()) + " export " + quoted(input) + " " +
                            quoted(out) + " --term 0:Falcon --style " + style + " 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const testing::TermInkCheck check = testing::checkTermInk(input, out, 0, {"Falcon"});
    ASSERT_TRUE(check.rendered) << style;
    ASSERT_EQ(check.boxes.size(), 2u) << style;
    EXPECT_GT(check.ink.edges, 100) << style;
    // A bar may end exactly where a glyph's outline ends: a few edges of the outline, never
    // a shape (half a glyph is a third of its edges or more).
    EXPECT_LE(check.ink.share(), 0.01)
        << style << ": " << check.ink.edgesLeft << " of " << check.ink.edges;
    // The rest of the page stays as it was.
    const testing::GrayImage before = testing::popplerGray(input, 0, 150, false);
    const testing::GrayImage after = testing::popplerGray(out, 0, 150, false);
    EXPECT_EQ(testing::changedOutsideBoxes(before, after, check.boxes, 150, 1.0, 48), 0) << style;
  }
}

}  // namespace
}  // namespace velkano
