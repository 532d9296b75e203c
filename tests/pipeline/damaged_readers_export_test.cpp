// velkano-dev export over damaged and unusual copies of real producers' files
// (tests/support/damaged_files.h), where PDFium's page text and poppler's part: a ToUnicode
// map with an overlapping range, cut off or with its compressed data cut, a negative
// /FirstChar, a damaged font program, a page turned by qpdf; and pages qpdf cannot read (a
// page dictionary nested 1,000 levels deep, a number beyond 64 bits in it, a content
// /Length beyond 64 bits). An export either is refused (no output) or releases an output in
// which no term is left for pdftotext nor in poppler's renders inside the term's words (the
// independent ink check, tests/support/ink_check.h), and whose marked pages are not emptied.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/damaged_files.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using Terms = std::vector<std::pair<int, std::string>>;

struct Case {
  const char* name;
  std::function<std::string(const testing::TempDir&)> make;  // the input's bytes
  Terms terms;
  const char* region = nullptr;  // "--region" of a region-only run instead of the terms
  bool refused = false;          // the run must refuse
  // The share of the term words' edges a render may keep. Poppler draws every glyph of a
  // font whose program it cannot load as a box, spaces too: the boxes beside a removed word
  // reach into its word box by a few pixels.
  double inkLeft = 0.02;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::filesystem::path producer(const char* name) {
  return testing::producerFixture(name);
}

const Terms kPage0{{0, "Falcon"}, {0, "ACCT-4417-2291"}, {2, "Falcon"}};
const Terms kEveryPage{{0, "ACCT-4417-2291"}, {1, "Jonathan Harker"}, {2, "Carfax"}};

std::string rotatedSecondPage(const testing::TempDir& dir) {
  const std::filesystem::path turned = dir.path() / "turned.pdf";
  testing::runCommand("qpdf --rotate=+90:2 " +
                      testing::shellQuoted(producer("reportlab.pdf").string()) + " " +
                      testing::shellQuoted(turned.string()) + " 2>&1");
  return testing::readFile(turned);
}

const std::vector<Case>& cases() {
  namespace d = testing::damage;
  static const std::vector<Case> all{
      {"range_before_chars_libreoffice",
       [](auto&) { return d::overlappingRange(producer("libreoffice.pdf"), "beforeEntries"); },
       kPage0},
      {"range_after_chars_libreoffice",
       [](auto&) { return d::overlappingRange(producer("libreoffice.pdf"), "afterEntries"); },
       kPage0},
      {"range_inside_ranges_pdftex",
       [](auto&) { return d::overlappingRange(producer("pdftex.pdf"), "insideRanges"); }, kPage0},
      {"truncated_tounicode_libreoffice",
       [](auto&) { return d::truncatedToUnicode(producer("libreoffice.pdf"), 30); }, kPage0},
      {"compressed_tounicode_cut_libreoffice",
       [](auto&) { return d::cutCompressedToUnicode(producer("libreoffice.pdf"), 0.6); }, kPage0},
      {"compressed_tounicode_cut_late_libreoffice",
       [](auto&) { return d::cutCompressedToUnicode(producer("libreoffice.pdf"), 0.9); },
       kEveryPage},
      {"negative_first_char_libreoffice",
       [](auto&) { return d::firstChar(producer("libreoffice.pdf"), "-1"); }, kEveryPage},
      {"negative_first_char_pdftex",
       [](auto&) { return d::firstChar(producer("pdftex.pdf"), "-1"); }, kEveryPage},
      {"negative_first_char_cairo", [](auto&) { return d::firstChar(producer("cairo.pdf"), "-1"); },
       kEveryPage},
      {"negative_first_char_groff", [](auto&) { return d::firstChar(producer("groff.pdf"), "-1"); },
       kEveryPage},
      {"font_program_zeroed_libreoffice",
       [](auto&) { return d::fontProgram(producer("libreoffice.pdf"), "zero"); }, kPage0, nullptr,
       false, 0.05},
      {"font_program_halved_pdftex",
       [](auto&) { return d::fontProgram(producer("pdftex.pdf"), "half"); }, kPage0, nullptr, false,
       0.05},
      {"font_program_scrambled_ps2pdf",
       [](auto&) { return d::fontProgram(producer("ps2pdf.pdf"), "scramble"); }, kPage0, nullptr,
       false, 0.05},
      {"font_program_scrambled_cairo",
       [](auto&) { return d::fontProgram(producer("cairo.pdf"), "scramble"); }, kPage0, nullptr,
       false, 0.05},
      {"turned_page_reportlab", rotatedSecondPage,
       Terms{{1, "Transylvania"}, {1, "Jonathan Harker"}}},
      {"nested_page_entry_reportlab",
       [](auto&) { return d::nestedPageEntry(producer("reportlab.pdf"), 1000); }, kPage0, nullptr,
       true},
      {"oversized_page_number_reportlab",
       [](auto&) { return d::oversizedPageNumber(producer("reportlab.pdf")); }, kPage0, nullptr,
       true},
      {"oversized_content_length_reportlab",
       [](auto&) { return d::oversizedContentLength(producer("reportlab.pdf")); }, kPage0, nullptr,
       true},
      {"nested_page_entry_regions_only",
       [](auto&) { return d::nestedPageEntry(producer("reportlab.pdf"), 1000); },
       {},
       "0:0.1176,0.1331,0.5380,0.0667",
       true},
      {"oversized_content_length_regions_only",
       [](auto&) { return d::oversizedContentLength(producer("reportlab.pdf")); },
       {},
       "0:0.1176,0.1331,0.5380,0.0667",
       true},
  };
  return all;
}

// Poppler's text with white space and hyphens left out, as the ink check matches words.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '-') {
      out.push_back(c);
    }
  }
  return out;
}

class DamagedReadersExport : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdftoppm", "qpdf"}) {
      if (!testing::haveProgram(tool)) {
        GTEST_SKIP() << tool << " missing";
      }
    }
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
  }
  testing::TempDir dir;
};

TEST_P(DamagedReadersExport, ReleasesOnlyWithEveryTermGoneOrRefuses) {
  const Case& c = GetParam();
  const std::string bytes = c.make(dir);
  ASSERT_FALSE(bytes.empty()) << "the edit found nothing to change";
  const std::filesystem::path in = dir.write("in.pdf", bytes);
  const std::filesystem::path out = dir.path() / "out.pdf";
  std::string marks;
  for (const auto& [page, term] : c.terms) {
    marks += " --term " + testing::shellQuoted(std::to_string(page) + ":" + term);
  }
  if (c.region != nullptr) {
    marks += std::string(" --region ") + c.region;
  }
  const testing::CommandResult run =
      testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " export " +
                          testing::shellQuoted(in.string()) + " " +
                          testing::shellQuoted(out.string()) + marks + " 2>&1");
  SCOPED_TRACE(run.output);
  const std::string record = testing::readFile(dir.path() / "out.record.json");
  ASSERT_FALSE(record.empty()) << "every run ends in a record";
  const nlohmann::json written = nlohmann::json::parse(record);
  if (c.refused) {
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(written["outcome"], "refuse");
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  if (!std::filesystem::exists(out)) {
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.exitStatus, 1) << "the run failed";
    return;
  }
  ASSERT_EQ(run.exitStatus, 0) << "an output is released only as a pass or a Strict output";
  const std::string outcome = written["outcome"];
  std::map<int, std::vector<std::string>> byPage;
  for (const auto& [page, term] : c.terms) {
    byPage[page].push_back(term);
  }
  for (const auto& [page, terms] : byPage) {
    const std::string text = squeezed(testing::popplerPageText(out, page));
    for (const std::string& term : terms) {
      EXPECT_EQ(text.find(squeezed(term)), std::string::npos)
          << outcome << ": page " << page << " still reads " << term;
    }
    const testing::TermInkCheck ink = testing::checkTermInk(in, out, page, terms);
    ASSERT_TRUE(ink.rendered) << page;
    if (!ink.boxes.empty()) {
      EXPECT_LE(ink.ink.share(), c.inkLeft)
          << outcome << ": page " << page << ": " << ink.ink.edgesLeft << " of " << ink.ink.edges
          << " edges left";
    }
    // A Precision output keeps the page's text outside the marks. (A Strict page is an image
    // of PDFium's drawing, painted where either reader places a term: the whole page where
    // a reader cannot tell where the glyphs stand.)
    if (outcome == "pass") {
      const std::string before = squeezed(testing::popplerPageText(in, page));
      std::size_t termLetters = 0;
      for (const std::string& term : terms) {
        termLetters += 4 * squeezed(term).size();  // a few occurrences a page at most
      }
      EXPECT_GE(text.size() + termLetters, before.size())
          << "page " << page << " lost text outside the marks";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         DamagedReadersExport,
                         ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velkano
