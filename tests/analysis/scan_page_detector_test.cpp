/*
 * Pins how pages are judged to be scans: by the share of the page box that images cover, by the
 * visible text runs and bytes, and by whether invisible text is present. Small documents are built
 * in memory, written to a temporary directory and passed to the static analysis, which answers one
 * result per page. Pages are 100 x 100 units, so the numbers in a matrix read directly as
 * percentages of the page. Further tests bound the walk through nested forms and check the area
 * arithmetic by itself.
 */
#include "analysis/scan_page_detector.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"

namespace velkano {
namespace {

using testing::buildDocument;
using testing::PageSpec;
using testing::PdfBuilder;
using testing::TempDir;

// PDF draws an image into the unit square, so the matrix in front of "Do" alone sets its place and
// size. One grey pixel of 8 bits needs exactly the one byte "A" as data.
const char* kImage =
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
    "/ColorSpace /DeviceGray /BitsPerComponent 8";

// Analyses of a document whose pages (100 x 100 unless given) may draw /Im1, an image.
std::vector<PageScanAnalysis> analyze(std::vector<PageSpec> pages) {
  PdfBuilder b;
  int image = b.addStream(kImage, "A");
  for (PageSpec& p : pages) {
    // A page that brings its own resources keeps them, and then has /Im1 only if it names it.
    if (p.resources.empty()) {
      p.resources = "<< /XObject << /Im1 " + PdfBuilder::ref(image) + " >> >>";
    }
    // The test is on the text of the box, so a page that asks for exactly 612 x 792 is shrunk too;
    // any other box is kept, even a degenerate one.
    if (p.mediaBox == "[0 0 612 792]") {
      p.mediaBox = "[0 0 100 100]";
    }
  }
  std::string pdf = buildDocument(b, pages);
  TempDir dir;
  return ScanPageDetector::analyze(dir.write("s.pdf", pdf));
}

PageScanAnalysis analyzeOne(const std::string& content, std::string extra = "") {
  std::vector<PageScanAnalysis> result = analyze({PageSpec{content, std::move(extra)}});
  // ASSERT_EQ returns without a value and so cannot be used in this function; the check is an
  // EXPECT, and an empty result becomes a default analysis instead of an index out of range.
  EXPECT_EQ(result.size(), 1u);
  return result.empty() ? PageScanAnalysis{} : result[0];
}

TEST(ScanPageDetector, ImagePageIsScannedTextPageIsNot) {
  PageScanAnalysis ocr = analyzeOne("q 100 0 0 100 0 0 cm /Im1 Do Q BT 3 Tr (hidden text) Tj ET");
  EXPECT_EQ(ocr, (PageScanAnalysis{1.0, 0, 0, true}));
  EXPECT_TRUE(ocr.isScanned());

  PageScanAnalysis busy =
      analyzeOne("q 100 0 0 100 0 0 cm /Im1 Do Q BT (one) Tj (two) Tj [(three)] TJ ET");
  // Two Tj and one TJ make 3 runs, with 3 + 3 + 5 = 11 bytes. A fully covered page with 64 bytes
  // in one run still passes as scanned in EmptyStringsAndArrays, so here the number of runs
  // decides.
  EXPECT_EQ(busy.visibleTextRuns, 3);
  EXPECT_EQ(busy.visibleTextBytes, 11);
  EXPECT_FALSE(busy.isScanned());

  PageScanAnalysis text = analyzeOne("BT (Just a page of ordinary text.) Tj ET");
  EXPECT_FALSE(text.isScanned());
}

TEST(ScanPageDetector, CoverageThresholdAndUnion) {
  // 60 x 100 of 10000 units is just enough, while 59 % is not.
  EXPECT_TRUE(analyzeOne("q 60 0 0 100 0 0 cm /Im1 Do Q").isScanned());
  PageScanAnalysis below = analyzeOne("q 59 0 0 100 0 0 cm /Im1 Do Q");
  EXPECT_DOUBLE_EQ(below.imageCoverage, 0.59);
  EXPECT_FALSE(below.isScanned());
  // Two images of 40 % each overlapping by 20 %: the union is 60 %.
  PageScanAnalysis two = analyzeOne("q 40 0 0 100 0 0 cm /Im1 Do Q q 40 0 0 100 20 0 cm /Im1 Do Q");
  // The images span x 0 to 40 and 20 to 60. Adding their areas would give 0.8.
  EXPECT_DOUBLE_EQ(two.imageCoverage, 0.6);
  EXPECT_TRUE(two.isScanned());
  // Half of this image lies left of the page box.
  EXPECT_DOUBLE_EQ(analyzeOne("q 100 0 0 100 -50 0 cm /Im1 Do Q").imageCoverage, 0.5);
}

TEST(ScanPageDetector, RenderModeFollowsSaveAndRestore) {
  // The render mode belongs to the graphics state, so Q brings back mode 0 and only the 4 bytes of
  // "seen" count as visible.
  PageScanAnalysis a = analyzeOne("BT q 3 Tr (ocr) Tj Q (seen) Tj ET");
  EXPECT_TRUE(a.hasInvisibleTextLayer);
  EXPECT_EQ(a.visibleTextRuns, 1);
  EXPECT_EQ(a.visibleTextBytes, 4);
  // Mode 2.9 is cut to 2, which paints; rounding to 3 would hide "x". Mode 7 only adds to the
  // clip, so "y" counts as invisible.
  PageScanAnalysis truncated = analyzeOne("BT 2.9 Tr (x) Tj 7 Tr [(y)] TJ ET");
  EXPECT_EQ(truncated.visibleTextRuns, 1);
  EXPECT_TRUE(truncated.hasInvisibleTextLayer);
  // An empty invisible string is no layer.
  EXPECT_FALSE(analyzeOne("BT 3 Tr () Tj [] TJ ET").hasInvisibleTextLayer);
}

TEST(ScanPageDetector, EmptyStringsAndArrays) {
  std::string bytes64(64, 'a');
  PageScanAnalysis a =
      analyzeOne("q 100 0 0 100 0 0 cm /Im1 Do Q BT (" + bytes64 + ") Tj () Tj ET");
  // The empty Tj adds no run; otherwise this would be 2.
  EXPECT_EQ(a.visibleTextRuns, 1);
  EXPECT_EQ(a.visibleTextBytes, 64);
  EXPECT_TRUE(a.isScanned());
  // Unlike an empty Tj, a TJ counts as a run even when its array holds no string at all.
  PageScanAnalysis array = analyzeOne("BT [] TJ [-20] TJ ET");
  EXPECT_EQ(array.visibleTextRuns, 2);
  EXPECT_EQ(array.visibleTextBytes, 0);
}

// A chain of `depth` nested forms; the last one draws the page-sized image.
std::vector<PageScanAnalysis> nestedForms(int depth) {
  PdfBuilder b;
  int image = b.addStream(kImage, "A");
  // Built from the innermost form outwards, because each form needs the object number of the one
  // it draws. A negative value marks the innermost level, and after the loop it holds the
  // outermost form, so depth must be at least 1.
  int next = -1;
  for (int level = depth; level >= 1; --level) {
    std::string resources = next < 0 ? "/XObject << /Im1 " + PdfBuilder::ref(image) + " >>"
                                     : "/XObject << /Fm1 " + PdfBuilder::ref(next) + " >>";
    std::string content = next < 0 ? "100 0 0 100 0 0 cm /Im1 Do" : "/Fm1 Do";
    next = b.addStream(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " + resources + " >>",
        content);
  }
  std::string pdf = buildDocument(
      b, {PageSpec{"/Fm1 Do", "", "<< /XObject << /Fm1 " + PdfBuilder::ref(next) + " >> >>",
                   "[0 0 100 100]"}});
  TempDir dir;
  return ScanPageDetector::analyze(dir.write("n.pdf", pdf));
}

// The eighth nested form is still followed and its image found; the ninth is not entered, so
// nothing is covered.
TEST(ScanPageDetector, FormDepthLimit) {
  std::vector<PageScanAnalysis> eight = nestedForms(8);
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_DOUBLE_EQ(eight[0].imageCoverage, 1.0);
  std::vector<PageScanAnalysis> nine = nestedForms(9);
  ASSERT_EQ(nine.size(), 1u);
  EXPECT_DOUBLE_EQ(nine[0].imageCoverage, 0.0);
}

TEST(ScanPageDetector, SelfDrawingFormAndFormMatrix) {
  PdfBuilder b;
  int image = b.addStream(kImage, "A");
  // The number is reserved first because the form's own resources refer to it.
  int form = b.reserve();
  b.setStream(form,
              "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [50 0 0 100 0 0] "
              "/Resources << /XObject << /Im1 " +
                  PdfBuilder::ref(image) + " /Me " + PdfBuilder::ref(form) + " >> >>",
              "/Im1 Do /Me Do 3 Tr");
  std::string pdf = buildDocument(
      b, {PageSpec{"/Me Do BT (a) Tj ET", "",
                   "<< /XObject << /Me " + PdfBuilder::ref(form) + " >> >>", "[0 0 100 100]"}});
  TempDir dir;
  std::vector<PageScanAnalysis> result = ScanPageDetector::analyze(dir.write("self.pdf", pdf));
  ASSERT_EQ(result.size(), 1u);
  // The form matrix stretches the unit square to 50 x 100, half of the page. Drawing /Me inside
  // itself must neither hang nor change that.
  EXPECT_DOUBLE_EQ(result[0].imageCoverage, 0.5);
  // The form's "3 Tr" ends with the form: the text after it is visible.
  EXPECT_EQ(result[0].visibleTextRuns, 1);
  EXPECT_FALSE(result[0].hasInvisibleTextLayer);
}

TEST(ScanPageDetector, WideFormTreeStaysBounded) {
  // Every level draws the next one 50 times, nine levels deep: far too many drawings to
  // follow; the walk stops spending and still answers.
  PdfBuilder b;
  int image = b.addStream(kImage, "A");
  int next = -1;
  // Eight forms stay within the depth limit, so that limit does not help here: the image would be
  // drawn 50^8 times, about 39 million million.
  for (int level = 8; level >= 1; --level) {
    std::string key = next < 0 ? "/Im1 " + PdfBuilder::ref(image) : "/F " + PdfBuilder::ref(next);
    std::string content;
    for (int i = 0; i < 50; ++i) {
      content += next < 0 ? "/Im1 Do\n" : "/F Do\n";
    }
    next = b.addStream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << " + key + " >> >>",
                       content);
  }
  std::string pdf = buildDocument(
      b, {PageSpec{"100 0 0 100 0 0 cm /F Do", "",
                   "<< /XObject << /F " + PdfBuilder::ref(next) + " >> >>", "[0 0 100 100]"}});
  TempDir dir;
  std::vector<PageScanAnalysis> result = ScanPageDetector::analyze(dir.write("wide.pdf", pdf));
  ASSERT_EQ(result.size(), 1u);
  // All drawings land on the same square, so the first image reached already covers the page.
  EXPECT_DOUBLE_EQ(result[0].imageCoverage, 1.0);
}

TEST(ScanPageDetector, PageBoxes) {
  std::vector<PageScanAnalysis> result = analyze({
      PageSpec{"q 50 0 0 50 0 0 cm /Im1 Do Q", "/CropBox [0 0 50 50]"},
      PageSpec{"q 50 0 0 50 0 0 cm /Im1 Do Q", "/CropBox [0 0 50]"},  // falls back to media
      PageSpec{"q 50 0 0 50 0 0 cm /Im1 Do Q BT 3 Tr (x) Tj ET", "", "", "[0 0 0 100]"},
  });
  ASSERT_EQ(result.size(), 3u);
  // The 50 x 50 image fills the crop box; against the 100 x 100 media box it is 2500 / 10000 =
  // 0.25.
  EXPECT_DOUBLE_EQ(result[0].imageCoverage, 1.0);
  EXPECT_DOUBLE_EQ(result[1].imageCoverage, 0.25);
  // A page box without width gives the default analysis; even its invisible text goes unreported.
  EXPECT_EQ(result[2], PageScanAnalysis{});
  EXPECT_FALSE(result[2].isScanned());
}

TEST(ScanPageDetector, UnreadableFileGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(ScanPageDetector::analyze(dir.write("x.pdf", "nothing")).empty());
}

TEST(ScanPageDetector, UnionArea) {
  Rect page{0, 0, 10, 10};
  EXPECT_DOUBLE_EQ(ScanPageDetector::unionArea({}, page), 0);
  EXPECT_DOUBLE_EQ(ScanPageDetector::unionArea({Rect{0, 0, 5, 5}, Rect{0, 0, 5, 5}}, page), 25);
  // The second rectangle spans x 2 to 6, and its part up to 4 is already covered, so it adds 2 x 4
  // = 8.
  EXPECT_DOUBLE_EQ(
      ScanPageDetector::unionArea({Rect{0, 0, 4, 10}, Rect{2, 2, 4, 4}, Rect{8, 0, 2, 2}}, page),
      40 + 8 + 4);
  // Null rectangles and those outside the page add nothing.
  EXPECT_DOUBLE_EQ(ScanPageDetector::unionArea({Rect::null(), Rect{20, 20, 5, 5}}, page), 0);
}

}  // namespace
}  // namespace velkano
