// Terms that real producers wrapped onto the next line (tests/fixtures/producers, page 1: a
// name broken at the line end, a word hyphenated at the line end, an account number broken
// after its hyphen; page 2 in three of them: a name the producer's own filling wrapped) are
// listed by the scan, counted, removed and proven gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

struct Producer {
  std::string file;
  int hitsBefore;  // the four terms' hits on pages 1 and 2, the wrapped ones included
};

class WrappedTermsExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
    if (!testing::haveProgram("pdftotext") || !testing::haveProgram("pdftoppm")) {
      GTEST_SKIP() << "poppler-utils missing";
    }
  }

  std::string tool() const { return quoted(testing::velkanoDevPath()); }

  testing::TempDir dir;
};

const std::string wrappedTerms =
    "--term '1:Jonathan Harker' --term 1:Transylvania --term 1:ACCT-4417-2291 "
    "--term '2:Jonathan Harker'";

// "Jonathan" followed by "Harker" over any white space, and the halves of the other two.
bool holdsATermPart(const std::string& text) {
  static const std::regex name("Jonathan\\s*Harker");
  return std::regex_search(text, name) || text.find("Harker") != std::string::npos ||
         text.find("Transyl") != std::string::npos || text.find("vania") != std::string::npos ||
         text.find("ACCT\xEF\xBF\xBE") != std::string::npos;
}

TEST_F(WrappedTermsExport, ScanListsTheWrappedNameWithABoxOnEachLine) {
  for (const char* file : {"libreoffice.pdf", "pdftex.pdf", "ps2pdf.pdf", "cairo.pdf"}) {
    const testing::CommandResult scan =
        testing::runCommand(tool() + " scan " + quoted(fixture(file)) + " 'Jonathan Harker'");
    ASSERT_EQ(scan.exitStatus, 0) << file << scan.output;
    std::istringstream lines(scan.output);
    std::string line;
    bool wrapped = false;
    while (std::getline(lines, line)) {
      if (line.rfind("page 1: ", 0) == 0 && line.find("Jonathan  Harker, a") != std::string::npos) {
        wrapped = true;
        EXPECT_EQ(std::count(line.begin(), line.end(), '['), 2) << file << ": " << line;
      }
    }
    EXPECT_TRUE(wrapped) << file << scan.output;
  }
}

TEST_F(WrappedTermsExport, WrappedTermsAreGoneAndCounted) {
  const std::vector<Producer> producers{{"libreoffice.pdf", 5}, {"pdftex.pdf", 5},
                                        {"ps2pdf.pdf", 4},      {"groff.pdf", 5},
                                        {"cairo.pdf", 4},       {"reportlab.pdf", 4}};
  int precision = 0;
  for (const Producer& producer : producers) {
    for (const std::string style : {"remove", "black_bar"}) {
      const std::filesystem::path out = dir.path() / (style + "-" + producer.file);
      const std::filesystem::path record =
          dir.path() /
          (style + "-" + producer.file.substr(0, producer.file.size() - 4) + ".record.json");
      const std::string label = producer.file + " " + style;
      const testing::CommandResult run =
          testing::runCommand(tool() + " export " + quoted(fixture(producer.file)) + " " +
                              quoted(out) + " " + wrappedTerms + " --style " + style);
      ASSERT_EQ(run.exitStatus, 0) << label << run.output;
      // -raw: pdftotext's default reading order joins a hyphenated line end with the next.
      const std::string poppler =
          testing::runCommand("pdftotext -raw " + quoted(out) + " -").output;
      const std::string pdfium = testing::runCommand(tool() + " text " + quoted(out)).output;
      EXPECT_FALSE(holdsATermPart(poppler)) << label << poppler;
      EXPECT_FALSE(holdsATermPart(pdfium)) << label << pdfium;
      // Page 0 is no target and keeps its account number.
      EXPECT_NE(testing::popplerPageText(out, 0).find("ACCT-4417-2291"), std::string::npos)
          << label;

      const nlohmann::json json = nlohmann::json::parse(testing::readFile(record));
      const nlohmann::json& diagnostics = json.at("diagnostics");
      EXPECT_NE(diagnostics.at("text_layer")
                    .get<std::string>()
                    .find("hits_before=" + std::to_string(producer.hitsBefore) + "; hits_after=0"),
                std::string::npos)
          << label << diagnostics.dump();
      const std::string pipeline = diagnostics.at("pipeline").get<std::string>();
      if (pipeline == "precision-combined") {
        ++precision;
        EXPECT_EQ(json.at("outcome"), "pass") << label;
        for (const char* word : {"visitor", "London", "solicitor", "estate", "snow", "Signed"}) {
          EXPECT_NE(pdfium.find(word), std::string::npos) << word << ": " << label << pdfium;
        }
        if (style == "black_bar") {
          // A bar on each line: the two wrapped halves of the name, of the word and of the
          // number, and the name on one line; two more for the name the producer wrapped on
          // page 2.
          const int bars = producer.hitsBefore == 5 ? 9 : 7;
          EXPECT_EQ(diagnostics.at("overlay_boxes"), std::to_string(bars)) << label;
        }
      } else {
        EXPECT_EQ(pipeline, "strict-combined") << label;
        EXPECT_EQ(json.at("outcome"), "strict") << label;
      }
    }
  }
  // The editor removes the wrapped terms of at least ps2pdf and cairo in place.
  EXPECT_GE(precision, 4);
}

// cairo draws its text at "1 Tf" scaled by the matrix: the Strict step's painted boxes cover
// the glyphs of the wrapped name whole, so nothing of it is left in the page image.
TEST_F(WrappedTermsExport, StrictPaintCoversScaledText) {
  const std::filesystem::path out = dir.path() / "strict.pdf";
  const testing::CommandResult run =
      testing::runCommand(tool() + " strict " + quoted(fixture("cairo.pdf")) + " " + quoted(out) +
                          " --term '1:Jonathan Harker'");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const testing::GrayImage image = testing::popplerGray(out, 1, 72);
  ASSERT_TRUE(image.valid());
  // PDFium's glyph boxes of "Jonathan" (line end) and "Harker" (next line, the comma after
  // it not included), 1 pt inside.
  const std::vector<std::array<double, 4>> boxes{{291.8, 738.8, 338.0, 747.0},
                                                 {74.1, 727.0, 108.1, 733.0}};
  for (const auto& box : boxes) {
    int dark = 0;
    for (int y = static_cast<int>(842 - box[3]); y <= static_cast<int>(842 - box[1]); ++y) {
      for (int x = static_cast<int>(box[0]); x <= static_cast<int>(box[2]); ++x) {
        dark += image.at(x, y) < 128 ? 1 : 0;
      }
    }
    EXPECT_EQ(dark, 0) << box[0] << "," << box[1];
  }
  // The rest of the line is still drawn.
  int ink = 0;
  for (int y = static_cast<int>(842 - 749.2); y <= static_cast<int>(842 - 738.4); ++y) {
    for (int x = 72; x < 280; ++x) {
      ink += image.at(x, y) < 128 ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 50);
}

}  // namespace
}  // namespace velkano
