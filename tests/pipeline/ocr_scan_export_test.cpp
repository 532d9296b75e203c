// Exports of real OCR scans (tesseract_scan.pdf upright, tesseract_turned.pdf with its lines
// running up the page), looked at with poppler, independently of PDFium and of the run:
// tesseract's word boxes fall short of the printed words, and the export must still leave no
// ink of any term's printed word, in Remove and in Black bar. A plan whose box is narrower
// than its ink is blocked with a widened candidate, and accepting that candidate releases it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/combined_pipeline.h"
#include "raster/pixel_guard.h"
#include "raster/strict_redactor.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

constexpr int kDpi = 150;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

struct Scan {
  const char* file;                // in the fixtures, or made from one by the test
  TermHits::TermMap terms;         // as the run gets them
  std::vector<std::string> words;  // the same terms, as poppler's words spell them
};

const std::vector<Scan>& scans() {
  static const std::vector<Scan> all{
      {"tesseract_scan.pdf",
       {{0, {"Falcon", "ACCT-4417-2291", "ACCT4417-2291", "Transylvania"}}},
       {"Falcon", "ACCT-4417-2291", "Transylvania"}},
      {"tesseract_turned.pdf",
       {{0, {"Falcon", "ACCT-4417-2291", "Jonathan Harker"}}},
       {"Falcon", "ACCT-4417-2291", "Jonathan Harker"}},
      // The upright scan shown turned (qpdf --rotate=+90): page space stays as it was.
      {"tesseract_scan_rotate90.pdf",
       {{0, {"Falcon", "ACCT-4417-2291", "ACCT4417-2291", "Transylvania"}}},
       {"Falcon", "ACCT-4417-2291", "Transylvania"}},
  };
  return all;
}

bool dark(const testing::GrayImage& image, int x, int y) {
  return image.at(x, y) < 128;
}

bool isVertical(const testing::PopplerWord& word) {
  return word.yMax - word.yMin > word.xMax - word.xMin;
}

// The printed extent of a word in a render (no anti-aliasing): from poppler's box of the
// word, each end moved outward along the word's line (up or down the page when the box is
// taller than wide) while dark pixels across the box follow with light runs of less than 3 pt
// between them (the letters of a word, up to the wide side bearings of a Helvetica "1"; the
// words of these scans stand 4 pt or more apart), at most 20 pt.
testing::PopplerWord printedWord(const testing::GrayImage& image,
                                 const testing::PopplerWord& word,
                                 int dpi) {
  const double scale = dpi / 72.0;
  const bool vertical = isVertical(word);
  const int length = vertical ? image.height : image.width;
  const auto px = [&](double points) { return static_cast<int>(points * scale); };
  const int across0 = std::max(0, px(vertical ? word.xMin : word.yMin));
  const int across1 =
      std::min(vertical ? image.width : image.height, px(vertical ? word.xMax : word.yMax) + 1);
  const auto inkAt = [&](int u) {
    for (int v = across0; v < across1; ++v) {
      if (vertical ? dark(image, v, u) : dark(image, u, v)) {
        return true;
      }
    }
    return false;
  };
  const int join = px(3.0);
  const int reach = px(20.0);
  const auto follow = [&](int from, int step) {
    int last = from;
    int light = 0;
    for (int u = from + step, k = 0; u >= 0 && u < length && k < reach && light < join;
         u += step, ++k) {
      if (inkAt(u)) {
        last = u;
        light = 0;
      } else {
        ++light;
      }
    }
    return last;
  };
  testing::PopplerWord printed = word;
  const int low = follow(px(vertical ? word.yMin : word.xMin), -1);
  const int high = follow(px(vertical ? word.yMax : word.xMax), +1);
  (vertical ? printed.yMin : printed.xMin) =
      std::min(vertical ? word.yMin : word.xMin, low / scale);
  (vertical ? printed.yMax : printed.xMax) =
      std::max(vertical ? word.yMax : word.xMax, (high + 1) / scale);
  return printed;
}

// The printed extent of every occurrence of the terms, one box per line of each occurrence
// (its words on one line united, the spaces between them included).
std::vector<testing::PopplerWord> printedTerms(const std::filesystem::path& pdf,
                                               const testing::GrayImage& image,
                                               const std::vector<std::string>& terms,
                                               int dpi) {
  const std::vector<testing::PopplerWord> words = testing::popplerWords(pdf, 0);
  std::vector<testing::PopplerWord> boxes;
  for (const std::string& term : terms) {
    for (const std::vector<testing::PopplerWord>& occurrence : testing::termWords(words, term)) {
      std::optional<testing::PopplerWord> line;
      for (const testing::PopplerWord& word : occurrence) {
        const testing::PopplerWord p = printedWord(image, word, dpi);
        const bool sameLine =
            line && (isVertical(p) ? std::min(line->xMax, p.xMax) > std::max(line->xMin, p.xMin)
                                   : std::min(line->yMax, p.yMax) > std::max(line->yMin, p.yMin));
        if (sameLine) {
          line->xMin = std::min(line->xMin, p.xMin);
          line->yMin = std::min(line->yMin, p.yMin);
          line->xMax = std::max(line->xMax, p.xMax);
          line->yMax = std::max(line->yMax, p.yMax);
        } else {
          if (line) {
            boxes.push_back(*line);
          }
          line = p;
        }
      }
      if (line) {
        boxes.push_back(*line);
      }
    }
  }
  return boxes;
}

class OcrScanExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveProgram("pdftotext") || !testing::haveProgram("pdftoppm") ||
        !testing::haveProgram("qpdf")) {
      GTEST_SKIP() << "poppler-utils or qpdf missing";
    }
  }
  testing::TempDir dir;
};

TEST_F(OcrScanExport, NoInkOfAnyTermsPrintedWordIsLeft) {
  const std::filesystem::path turned = dir.path() / "tesseract_scan_rotate90.pdf";
  ASSERT_EQ(testing::runCommand("qpdf --rotate=+90 " +
                                testing::shellQuoted(fixture("tesseract_scan.pdf").string()) + " " +
                                testing::shellQuoted(turned.string()) + " 2>&1")
                .exitStatus,
            0);
  for (const Scan& scan : scans()) {
    const std::filesystem::path made = dir.path() / scan.file;
    const std::filesystem::path input = std::filesystem::exists(made) ? made : fixture(scan.file);
    const testing::GrayImage before = testing::popplerGray(input, 0, kDpi, false);
    ASSERT_TRUE(before.valid()) << scan.file;
    // The printed words, and how far the layer's boxes fall short of them.
    const std::vector<testing::PopplerWord> layer = testing::termWordBoxes(input, 0, scan.words);
    ASSERT_FALSE(layer.empty()) << scan.file;
    double shortfall = 0;
    for (const testing::PopplerWord& word : layer) {
      const testing::PopplerWord p = printedWord(before, word, kDpi);
      shortfall = std::max({shortfall, p.xMax - word.xMax, word.yMin - p.yMin, p.yMax - word.yMax});
    }
    const std::vector<testing::PopplerWord> printed = printedTerms(input, before, scan.words, kDpi);
    EXPECT_GT(shortfall, 3.0) << scan.file << ": the layer's boxes hold the printed words";
    // The page redrawn as Strict draws it, with nothing painted (no such term on it).
    const std::filesystem::path unmarked = dir.path() / (std::string("unmarked-") + scan.file);
    StrictRedactor::redactCombined(input, unmarked, {{0, {"no such term"}}}, {},
                                   TextRedactionStyle::remove, BarTone::black, false);

    for (const TextRedactionStyle style :
         {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
      SCOPED_TRACE(std::string(scan.file) + " " + std::string(rawValue(style)));
      const std::filesystem::path out =
          dir.path() / (std::string(rawValue(style)) + "-" + scan.file);
      const CombinedPipelineResult result = CombinedPipeline::run(
          input, out, scan.terms, {}, style, BarTone::black, ImageFillColor::black, false);
      ASSERT_TRUE(result.outputURL.has_value()) << result.record.support.reason_code << ": "
                                                << result.record.support.reason_detail.value_or("");
      ASSERT_TRUE(result.record.pixel_checks.has_value());
      for (const PixelCheckRecord& check : *result.record.pixel_checks) {
        EXPECT_EQ(check.status, "pass") << check.detail;
      }

      const testing::TermInkCheck words = testing::checkTermInk(input, out, 0, scan.words, kDpi);
      ASSERT_TRUE(words.rendered);
      EXPECT_EQ(words.boxes.size(), layer.size());
      EXPECT_GT(words.ink.edges, 200);
      EXPECT_LE(words.ink.share(), 0.01) << words.ink.edgesLeft << " of " << words.ink.edges;

      const testing::GrayImage after = testing::popplerGray(out, 0, kDpi, false);
      const testing::InkLeft whole = testing::inkLeftInBoxes(before, after, printed, kDpi);
      EXPECT_GT(whole.edges, words.ink.edges);
      EXPECT_LE(whole.share(), 0.01) << whole.edgesLeft << " of " << whole.edges;
      // Nothing else is gone: against the same page redrawn from its raster without marks, no
      // pixel changes outside the printed words (a white fill over paper changes nothing; a
      // bar reaches a little past the ink across the line, never along it).
      const testing::GrayImage redrawn = testing::popplerGray(unmarked, 0, kDpi, false);
      std::vector<testing::PopplerWord> reach = printed;
      for (testing::PopplerWord& word : reach) {
        const bool vertical = isVertical(word);
        (vertical ? word.xMin : word.yMin) -= 3.5;
        (vertical ? word.xMax : word.yMax) += 3.5;
      }
      EXPECT_EQ(testing::changedOutsideBoxes(redrawn, after, reach, kDpi, 1.0, 64), 0);
    }
  }
}

// The plan's first box cut to 60 % of its width, as a layer whose box stops inside the word:
// the run is blocked on that page with ink_beside_box and a widened candidate; accepting the
// candidate releases an output without the word's ink.
TEST_F(OcrScanExport, BoxNarrowerThanItsInkIsBlockedWithAWidenedCandidate) {
  const std::filesystem::path input = fixture("tesseract_scan.pdf");
  const TermHits::TermMap terms{{0, {"Falcon"}}};
  PipelineEngines engines = PipelineEngines::standard();
  engines.ocrPlans = [](const std::filesystem::path& file, const TermHits::TermMap& map) {
    std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(file, map);
    if (!plans.empty() && !plans[0].runs.empty()) {
      plans[0].runs[0].width *= 0.6;
    }
    return plans;
  };
  for (const TextRedactionStyle style :
       {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
    SCOPED_TRACE(std::string(rawValue(style)));
    const std::filesystem::path out = dir.path() / (std::string(rawValue(style)) + ".pdf");
    const CombinedPipelineResult blocked = CombinedPipeline::run(
        input, out, terms, {}, style, BarTone::black, ImageFillColor::black, false, false, engines);
    EXPECT_FALSE(blocked.outputURL.has_value());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(blocked.record.outcome, Outcome::uncertain);
    EXPECT_EQ(blocked.record.support.reason_detail, "page 1: ink_beside_box");
    ASSERT_TRUE(blocked.record.pixel_checks.has_value());
    ASSERT_EQ(blocked.record.pixel_checks->size(), 1u);
    const PixelCheckRecord& check = blocked.record.pixel_checks->front();
    EXPECT_EQ(check.status, "uncertain");
    EXPECT_EQ(check.detail, "ink_beside_box");
    EXPECT_EQ(check.candidate_found, true);
    EXPECT_EQ(check.candidate_source, "ink_search");
    ASSERT_TRUE(check.candidate_box.has_value());
    ASSERT_TRUE(check.hit_box_before.has_value());
    // The widened box holds the printed "Falcon" of the title (x 72 to 114.0).
    const RecordBox& widened = *check.candidate_box;
    EXPECT_LE(widened[0], 73.3);
    EXPECT_GE(widened[0] + widened[2], 113.5);
    EXPECT_LT(widened[0] + widened[2], 116);

    const Rect candidate{widened[0], widened[1], widened[2], widened[3]};
    const RecordBox& hit = *check.hit_box_before;
    const CombinedPipelineResult released = CombinedPipeline::runAcceptedCandidate(
        input, out, terms, {}, 0, style, candidate, Rect{hit[0], hit[1], hit[2], hit[3]},
        BarTone::black, ImageFillColor::black, false, engines);
    ASSERT_TRUE(released.outputURL.has_value())
        << released.record.support.reason_detail.value_or("");
    ASSERT_TRUE(released.record.pixel_checks.has_value());
    EXPECT_EQ(released.record.pixel_checks->front().status, "pass");
    EXPECT_EQ(released.record.pixel_checks->front().candidate_accepted, true);
    const testing::TermInkCheck ink = testing::checkTermInk(input, out, 0, {"Falcon"}, kDpi);
    ASSERT_TRUE(ink.rendered);
    ASSERT_EQ(ink.boxes.size(), 2u);
    EXPECT_LE(ink.ink.share(), 0.01) << ink.ink.edgesLeft << " of " << ink.ink.edges;
    std::filesystem::remove(out);
    std::filesystem::remove(dir.path() / (std::string(rawValue(style)) + ".record.json"));
  }
}

}  // namespace
}  // namespace velkano
