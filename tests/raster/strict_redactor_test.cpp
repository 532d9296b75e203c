#include "raster/strict_redactor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "strict_test_support.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// Helvetica 12 lines from (72, 700) down, 14 pt apart.
SimplePage textPage(const std::vector<std::string>& lines,
                    std::string extra = "",
                    std::string mediaBox = "[0 0 612 792]") {
  std::string content = "BT /F1 12 Tf 72 700 Td 14 TL\n";
  for (const std::string& line : lines) {
    content += "(" + line + ") Tj T*\n";
  }
  content += "ET\n0 0 0 rg 72 300 100 50 re f";
  return SimplePage{content, "", std::move(mediaBox), std::move(extra)};
}

// A rectangle region from page-point corners of an upright 612 x 792 page.
RegionSelection pointsRegion(std::int64_t page,
                             double x0,
                             double y0,
                             double x1,
                             double y1,
                             bool included = true) {
  return RegionSelection::rectangle(page, Point{x0 / 612, 1 - y1 / 792},
                                    Point{x1 / 612, 1 - y0 / 792}, std::nullopt, included, false);
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f") == std::string::npos;
}

const Rect kLetter{0, 0, 612, 792};

TEST(StrictRedactorTest, TermsOnPageTwoAndARegionOnPageFourOfFive) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument(
                                       {textPage({"Page zero stays"}), textPage({"Page one stays"}),
                                        textPage({"The Secret plan", "more Secret words"}),
                                        textPage({"Page three stays"}),
                                        textPage({"Region words here", "", "", "Another line"})}));
  auto output = dir.path() / "out.pdf";
  const RedactionResult result = StrictRedactor::redactCombined(
      input, output, {{2, {"Secret", ""}}}, {pointsRegion(4, 60, 690, 400, 715)},
      TextRedactionStyle::blackBar, BarTone::black, false);

  EXPECT_EQ(result.pageCount, 5);
  EXPECT_EQ(result.hitsBefore, 0);
  EXPECT_EQ(result.hitsAfter, 0);
  EXPECT_TRUE(result.termHits.empty());
  EXPECT_EQ(result.outputBytes, static_cast<std::int64_t>(std::filesystem::file_size(output)));
  EXPECT_EQ(result.inputBytes, static_cast<std::int64_t>(std::filesystem::file_size(input)));
  EXPECT_GT(result.elapsed, 0);
  // Nothing beside the output is left behind.
  EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));

  // Checked with poppler, qpdf and PDFium.
  EXPECT_TRUE(blank(testing::popplerPageText(output, 2)));
  EXPECT_TRUE(blank(testing::popplerPageText(output, 4)));
  for (int page : {0, 1, 3}) {
    EXPECT_EQ(testing::popplerPageText(output, page), testing::popplerPageText(input, page));
    testing::GrayImage before = testing::popplerGray(input, page, 50);
    testing::GrayImage after = testing::popplerGray(output, page, 50);
    ASSERT_TRUE(before.valid() && after.valid());
    EXPECT_EQ(before.pixels, after.pixels) << "page " << page;
  }
  EXPECT_EQ(testing::runCommand("qpdf --check " + testing::shellQuoted(output.string())).exitStatus,
            0);
  EXPECT_EQ(PDFiumVerifier::pageGeometries(output), PDFiumVerifier::pageGeometries(input));
  EXPECT_EQ(PDFiumVerifier::pageCount(output), 5);
  EXPECT_FALSE(testing::survivesInQdf(output, "Secret"));
  EXPECT_FALSE(testing::survivesInQdf(output, "Region words"));
  EXPECT_TRUE(testing::survivesInQdf(output, "Page three stays"));

  // The term lines carry bars, the region is white, the rest of page 4 is as it was drawn.
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 2, {"Secret"});
  ASSERT_EQ(hits.size(), 2u);
  RgbaCanvas page2 = testing::renderPage(output, 2, kLetter);
  for (const Rect& hit : hits) {
    EXPECT_LT(testing::redAt(page2, kLetter, hit.midX(), hit.midY()), 10);
  }
  EXPECT_GT(testing::redAt(page2, kLetter, 300, 500), 245);
  RgbaCanvas page4 = testing::renderPage(output, 4, kLetter);
  EXPECT_GT(testing::redAt(page4, kLetter, 380, 705), 245);
  EXPECT_LT(testing::redAt(page4, kLetter, 100, 320), 10);  // the black rectangle
}

TEST(StrictRedactorTest, RendersEachStyleAndToneWhereTheTermIs) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument({textPage({"Alpha Secret Omega"})}));
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 0, {"Secret"});
  const std::vector<Rect> kept = PDFiumVerifier::termRects(input, 0, {"Alpha"});
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(kept.size(), 1u);
  struct Case {
    TextRedactionStyle style;
    BarTone tone;
    int centre;
  };
  const Case cases[] = {{TextRedactionStyle::remove, BarTone::black, 255},
                        {TextRedactionStyle::blackBar, BarTone::black, 0},
                        {TextRedactionStyle::blackBar, BarTone::darkGray, 64},
                        {TextRedactionStyle::blackBar, BarTone::mediumGray, 128},
                        {TextRedactionStyle::outlinedBlank, BarTone::black, 255}};
  for (const Case& c : cases) {
    auto output = dir.path() / "out.pdf";
    StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}}, {}, c.style, c.tone, false);
    RgbaCanvas page = testing::renderPage(output, 0, kLetter);
    ASSERT_FALSE(page.empty());
    EXPECT_NEAR(testing::redAt(page, kLetter, hits[0].midX(), hits[0].midY()), c.centre, 3)
        << rawValue(c.style) << " " << rawValue(c.tone);
    // "Alpha" is still drawn: some dark pixel inside its box.
    int darkest = 255;
    for (double x = kept[0].minX(); x < kept[0].maxX(); x += 0.3) {
      darkest = std::min(darkest, testing::redAt(page, kLetter, x, kept[0].midY()));
    }
    EXPECT_LT(darkest, 100);
    if (c.style == TextRedactionStyle::outlinedBlank) {
      // A 1-pixel gray line runs just inside the left edge of the box.
      int gray = 0;
      const int row = static_cast<int>(hits[0].midY() * testing::kStrictScale);
      const int left = static_cast<int>(hits[0].minX() * testing::kStrictScale);
      for (int x = left - 4; x <= left + 4; ++x) {
        gray += std::abs(page.pixel(x, row)[0] - 128) < 4 ? 1 : 0;
      }
      EXPECT_EQ(gray, 1);
    }
    std::filesystem::remove(output);
  }
}

TEST(StrictRedactorTest, ShiftedCroppedRotatedPageComesOutAligned) {
  TempDir dir;
  // Media box 100,200 .. 712,992; a black square at its lower-left corner; the term at
  // (200, 600); the crop box and the rotation stay as stored.
  const std::string content =
      "0 0 0 rg 100 200 40 40 re f BT /F1 12 Tf 200 600 Td (Keep Secret here) Tj ET";
  auto input = dir.write(
      "in.pdf",
      testing::simpleDocument({SimplePage{content, "", "[100 200 712 992]",
                                          "/CropBox [120 220 650 950] /Rotate 90 /UserUnit 1"}}));
  auto output = dir.path() / "out.pdf";
  StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}}, {}, TextRedactionStyle::blackBar,
                                 BarTone::mediumGray, false);
  EXPECT_EQ(PDFiumVerifier::pageGeometries(output), PDFiumVerifier::pageGeometries(input));
  QPDFDocument out(output);
  EXPECT_EQ(out.number(*out.get(*out.page(0), "/UserUnit")), 1.0);

  const Rect media{100, 200, 612, 792};
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 0, {"Secret"});
  ASSERT_EQ(hits.size(), 1u);
  RgbaCanvas before = testing::renderPage(input, 0, media);
  RgbaCanvas after = testing::renderPage(output, 0, media);
  ASSERT_EQ(after.width(), 1700);
  ASSERT_EQ(after.height(), 2200);
  EXPECT_LT(testing::redAt(after, media, 101, 201), 10);
  EXPECT_LT(testing::redAt(after, media, 139, 239), 10);
  EXPECT_GT(testing::redAt(after, media, 142, 242), 245);
  EXPECT_NEAR(testing::redAt(after, media, hits[0].midX(), hits[0].midY()), 128, 3);
  // Outside the mark every sampled pixel is as the input draws it.
  int differing = 0;
  for (int y = 0; y < after.height(); y += 7) {
    for (int x = 0; x < after.width(); x += 7) {
      const double px = 100 + x / testing::kStrictScale;
      const double py = 200 + y / testing::kStrictScale;
      if (hits[0].insetBy(-2, -2).contains(Point{px, py})) {
        continue;
      }
      differing += std::abs(before.pixel(x, y)[0] - after.pixel(x, y)[0]) > 8 ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace velkano
