// The export of ordinary terms from documents of real producers (tests/fixtures/producers): a
// two-word name on one line and wrapped at a line end, an account number (also broken after
// its hyphen), a hyphenated place, a word and a word whose end is in another colour (which
// most producers write as a text object of its own). Each document is released by the
// Precision pass, no page rasterized; no reader (PDFium, pdftotext -raw, mutool) finds a term
// any more, each finds every other word it found before, and poppler draws the pages as before
// outside the terms' word boxes, with no ink left inside them. The 33 pages of minutes, the
// name wrapping on seven of them, come out the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/page_readers.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"
#include "support/word_lists.h"

namespace velkano {
namespace {

const std::vector<std::string> kThreePageTerms{"Jonathan Harker", "ACCT-4417-2291", "Transylvania",
                                               "Falcon", "Carfax"};
const std::vector<std::string> kMinutesTerms{"Jonathan Harker", "ACCT-4417-2291", "Transylvania",
                                             "Falcon"};

struct ProducerCase {
  std::string name;
  std::string file;
  int pages;
  std::vector<std::string> terms;  // on every page
  std::vector<int> rendered;       // the pages whose renders are compared; empty: all
};

void PrintTo(const ProducerCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ProducerCase> producerCases() {
  return {
      {"LibreOffice", "libreoffice.pdf", 3, kThreePageTerms},
      {"PdfTeX", "pdftex.pdf", 3, kThreePageTerms},
      {"Ps2pdf", "ps2pdf.pdf", 3, kThreePageTerms},
      {"Groff", "groff.pdf", 3, kThreePageTerms},
      {"Cairo", "cairo.pdf", 3, kThreePageTerms},
      {"ReportLab", "reportlab.pdf", 3, kThreePageTerms},
      {"MuPDF", "mupdf.pdf", 3, kThreePageTerms},
      // The first page, pages whose name wraps and one with every other term.
      {"LibreOfficeMinutes", "libreoffice_minutes.pdf", 33, kMinutesTerms, {0, 1, 3, 16, 31}},
  };
}

// The boxes the terms' occurrences cover on a page of `pdf`: poppler's word boxes, the words of
// one occurrence on one line joined into one box (a bar covers the space between them).
std::vector<testing::PopplerWord> occurrenceBoxes(const std::filesystem::path& pdf,
                                                  int page,
                                                  const std::vector<std::string>& terms) {
  const std::vector<testing::PopplerWord> words = testing::popplerWords(pdf, page);
  std::vector<testing::PopplerWord> boxes;
  for (const std::string& term : terms) {
    for (const std::vector<testing::PopplerWord>& occurrence : testing::termWords(words, term)) {
      for (const testing::PopplerWord& word : occurrence) {
        testing::PopplerWord* last = boxes.empty() ? nullptr : &boxes.back();
        const bool sameLine = last != nullptr && &word != &occurrence.front() &&
                              word.yMin < last->yMax && word.yMax > last->yMin &&
                              word.xMin >= last->xMax;
        if (sameLine) {
          last->xMax = word.xMax;
          last->yMin = std::min(last->yMin, word.yMin);
          last->yMax = std::max(last->yMax, word.yMax);
        } else {
          boxes.push_back(word);
        }
      }
    }
  }
  return boxes;
}

// Pixels outside the boxes (each grown by `margin` points) where the renders differ by more
// than `tolerance` and neither render's pixel is matched by the other's at the same place or
// one pixel to the left or right. Poppler places the glyphs of a string that now begins after
// a removed word up to a pixel off from where they sat inside the longer string, though the
// text positions are the same; that is let pass, a glyph gone, added or moved further is not.
int changedBeyondAPixel(const testing::GrayImage& before,
                        const testing::GrayImage& after,
                        const std::vector<testing::PopplerWord>& boxes,
                        int dpi,
                        double margin,
                        int tolerance) {
  if (!before.valid() || before.width != after.width || before.height != after.height) {
    return -1;
  }
  const double scale = dpi / 72.0;
  const auto masked = [&](int x, int y) {
    const double px = (x + 0.5) / scale;
    const double py = (y + 0.5) / scale;
    return std::any_of(boxes.begin(), boxes.end(), [&](const testing::PopplerWord& box) {
      return px >= box.xMin - margin && px <= box.xMax + margin && py >= box.yMin - margin &&
             py <= box.yMax + margin;
    });
  };
  const auto matched = [&](const testing::GrayImage& a, const testing::GrayImage& b, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx;
      if (nx >= 0 && nx < a.width && std::abs(a.at(nx, y) - b.at(x, y)) <= tolerance) {
        return true;
      }
    }
    return false;
  };
  int changed = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (std::abs(before.at(x, y) - after.at(x, y)) > tolerance && !masked(x, y) &&
          (!matched(before, after, x, y) || !matched(after, before, x, y))) {
        ++changed;
      }
    }
  }
  return changed;
}

// Each page's text as every reader reads it, read once.
using ReaderTexts = std::vector<std::pair<std::string, std::vector<std::string>>>;
ReaderTexts readAll(const std::filesystem::path& pdf, int pages) {
  ReaderTexts texts;
  for (const auto& [reader, text] : testing::pageReaders()) {
    std::vector<std::string> all;
    if (reader == "PDFium") {
      all = PDFiumVerifier::pageTexts(pdf);  // one pass over the file
    } else {
      for (int page = 0; page < pages; ++page) {
        all.push_back(text(pdf, page));
      }
    }
    all.resize(static_cast<std::size_t>(pages));
    texts.emplace_back(reader, std::move(all));
  }
  return texts;
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

// A diagnostic of the record; "" when it has none of that name.
std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics) {
    return "";
  }
  auto found = record.diagnostics->find(key);
  return found == record.diagnostics->end() ? "" : found->second;
}

// Why a run did not end as a Precision pass, for the failure message.
std::string ending(const VerificationRecord& record) {
  std::string text = "reason " + record.support.reason_code + " (" +
                     record.support.reason_detail.value_or("") + "), notices:";
  for (const NotificationEvent& event : record.notifications) {
    text += " " + event.code;
  }
  return text + ", warnings: " + diagnostic(record, "warnings");
}

class ProducerTermsExport : public ::testing::TestWithParam<ProducerCase> {
 protected:
  void SetUp() override {
    if (!PDFiumVerifier::libraryError().empty()) {
      GTEST_SKIP() << PDFiumVerifier::libraryError();
    }
    for (const char* program : {"pdftotext", "pdftoppm", "mutool"}) {
      if (!testing::haveProgram(program)) {
        GTEST_SKIP() << program << " missing";
      }
    }
  }
  testing::TempDir dir;
};

TEST_P(ProducerTermsExport, ReleasedByPrecisionWithOnlyTheTermsGone) {
  const ProducerCase& c = GetParam();
  const std::filesystem::path in = fixture(c.file);
  ASSERT_EQ(PDFiumVerifier::pageCount(in), c.pages);
  TermHits::TermMap terms;
  for (int page = 0; page < c.pages; ++page) {
    terms[page] = c.terms;
  }
  const std::string complaintsBefore = testing::fontComplaints(in);
  const ReaderTexts textsBefore = readAll(in, c.pages);
  std::vector<int> rendered = c.rendered;
  for (int page = 0; rendered.empty() && page < c.pages; ++page) {
    rendered.push_back(page);
  }

  for (const TextRedactionStyle style :
       {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
    const std::string styleName = style == TextRedactionStyle::remove ? "remove" : "bar";
    const std::string label = c.name + " " + styleName;
    const std::filesystem::path out = dir.path() / (styleName + ".pdf");
    const CombinedPipelineResult result = CombinedPipeline::run(
        in, out, terms, {}, style, BarTone::black, ImageFillColor::black, false);
    ASSERT_TRUE(result.outputURL.has_value()) << label << ": " << ending(result.record);
    EXPECT_EQ(result.record.outcome, Outcome::pass) << label << ": " << ending(result.record);
    EXPECT_EQ(diagnostic(result.record, "pipeline"), "precision-combined")
        << label << ": " << ending(result.record);
    EXPECT_EQ(diagnostic(result.record, "rasterized_pages"), "") << label;
    EXPECT_FALSE(result.usedStrict) << label;
    EXPECT_EQ(testing::fontComplaints(out), complaintsBefore) << label;
    ASSERT_EQ(PDFiumVerifier::pageCount(out), c.pages) << label;

    // Every reader's words: those it read in the input without the terms', nothing else,
    // so no term is left whole or in part.
    const ReaderTexts textsAfter = readAll(out, c.pages);
    for (std::size_t r = 0; r < textsAfter.size(); ++r) {
      for (int page = 0; page < c.pages; ++page) {
        const auto index = static_cast<std::size_t>(page);
        const std::string where =
            label + " page " + std::to_string(page) + " (" + textsAfter[r].first + ")";
        const std::vector<std::string> before = testing::wordsOf(textsBefore[r].second[index]);
        const std::vector<std::string> after = testing::wordsOf(textsAfter[r].second[index]);
        EXPECT_EQ(testing::withoutTerms(after, c.terms), after) << where;
        EXPECT_EQ(testing::wordDifference(testing::withoutTerms(before, c.terms), after), "")
            << where;
      }
    }
    for (int page : rendered) {
      const std::string where = label + " page " + std::to_string(page);
      // Poppler draws the page as before outside the occurrences' boxes, and no glyph edge
      // of a term is left inside them (but what the words hold besides the term, like the
      // comma after the name).
      const std::vector<testing::PopplerWord> boxes = occurrenceBoxes(in, page, c.terms);
      const testing::GrayImage before = testing::popplerGray(in, page, 100, false);
      const testing::GrayImage after = testing::popplerGray(out, page, 100, false);
      EXPECT_EQ(changedBeyondAPixel(before, after, boxes, 100, 1.0, 48), 0) << where;
      if (!boxes.empty()) {
        const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, boxes, 100);
        EXPECT_LE(ink.share(), 0.05) << where << ": " << ink.edgesLeft << " of " << ink.edges;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         ProducerTermsExport,
                         ::testing::ValuesIn(producerCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velkano
