/*
 * Draws and searches small generated PDFs through PDFiumRenderer and checks pixels, match
 * rectangles, character boxes and status values. A request names a page and what is wanted from
 * it: a render specification, terms to find, character boxes. The renderer hands each result to a
 * visitor by mutable reference, so the visitor may move the content or just its canvas away. The
 * tests go through visitPages for one file, mostly by way of renderOne, and through visitGroups
 * for several files.
 */
#include "pdf/pdfium_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// Red, green, blue of the pixel in column x, y rows above the bottom row.
std::string rgbAt(const RgbaCanvas& canvas, int x, int y) {
  const std::uint8_t* p = canvas.pixel(x, y);
  // Probing outside the canvas gives a word instead of a crash, so a wrong canvas size shows up as
  // a readable mismatch.
  if (p == nullptr) {
    return "outside";
  }
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

const std::string kWhite = "255,255,255,255";
const std::string kBlack = "0,0,0,255";

PDFiumPageRequest renderRequest(std::int64_t page, Rect media, double scale, PixelSize size) {
  PDFiumPageRequest request;
  request.pageIndex = page;
  // The rectangle is an origin and a size, not two corners: the media box [10 20 110 220] is
  // passed as {10, 20, 100, 200}, and scale 2 then needs 200 x 400 pixels.
  request.render = PDFiumRenderSpec{media, scale, size};
  return request;
}

// Renders one page of `file`; the content the visitor saw.
PDFiumPageContent renderOne(const std::filesystem::path& file, const PDFiumPageRequest& request) {
  // Stays default-constructed if the visitor is not called, which the callers' status and size
  // checks have to catch.
  PDFiumPageContent seen;
  PDFiumRenderer::visitPages(file, {request},
                             [&](PDFiumPageContent& page) { seen = std::move(page); });
  return seen;
}

TEST(PDFiumRendererTest, MediaBoxAnchoredBottomLeftUnrotatedAndUncropped) {
  TempDir dir;
  // A black square at the media box's bottom-left corner, a red one at its top-right corner;
  // the crop box hides both and the page is turned by 90 degrees.
  auto file = dir.write("in.pdf", testing::simpleDocument({SimplePage{
                                      "0 0 0 rg 10 20 20 30 re f 1 0 0 rg 100 200 10 20 re f", "",
                                      "[10 20 110 220]", "/CropBox [30 50 90 190] /Rotate 90"}}));
  PDFiumPageContent page = renderOne(file, renderRequest(0, Rect{10, 20, 100, 200}, 2, {200, 400}));
  ASSERT_EQ(page.status, PDFiumPageStatus::ok);
  ASSERT_EQ(page.canvas.width(), 200);
  ASSERT_EQ(page.canvas.height(), 400);
  // The black square spans 10 to 30 pt across and 20 to 50 pt up. Less the box's origin (10, 20)
  // and times 2, that is columns 0 to 39 and rows 0 to 59, so the probes sit just inside and just
  // outside those edges.
  EXPECT_EQ(rgbAt(page.canvas, 0, 0), kBlack);
  EXPECT_EQ(rgbAt(page.canvas, 38, 58), kBlack);
  EXPECT_EQ(rgbAt(page.canvas, 41, 10), kWhite);
  EXPECT_EQ(rgbAt(page.canvas, 10, 61), kWhite);
  // The red square starts at (100 - 10) * 2 = column 180 and (200 - 20) * 2 = row 360 and reaches
  // the last pixel of both axes.
  EXPECT_EQ(rgbAt(page.canvas, 199, 399), "255,0,0,255");
  EXPECT_EQ(rgbAt(page.canvas, 181, 361), "255,0,0,255");
  EXPECT_EQ(rgbAt(page.canvas, 178, 300), kWhite);
}

TEST(PDFiumRendererTest, FractionalPageSizesKeepTheScale) {
  TempDir dir;
  // 100.9 pt wide: the right-hand black band starts at 90 pt, column 900 at 10 px/pt.
  auto file = dir.write(
      "in.pdf", testing::simpleDocument(
                    {SimplePage{"0 0 0 rg 90 0 10.9 50.5 re f", "", "[0 0 100.9 50.5]", ""}}));
  auto size = RgbaCanvas::scaledSize(100.9, 50.5, 10, PixelRounding::truncate);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (PixelSize{1009, 505}));
  PDFiumPageContent page = renderOne(file, renderRequest(0, Rect{0, 0, 100.9, 50.5}, 10, *size));
  ASSERT_EQ(page.status, PDFiumPageStatus::ok);
  EXPECT_EQ(rgbAt(page.canvas, 898, 250), kWhite);
  // If the page were taken as 100 pt wide and stretched over the 1009 columns, the band would
  // start near column 908 and this pixel would be white.
  EXPECT_EQ(rgbAt(page.canvas, 901, 250), kBlack);
  EXPECT_EQ(rgbAt(page.canvas, 1008, 504), kBlack);
}

TEST(PDFiumRendererTest, AnnotationsAreNotDrawn) {
  TempDir dir;
  PdfBuilder b;
  int appearance =
      b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 0 rg 0 0 100 100 re f");
  int annot = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /F 4 /AP << /N " +
                    PdfBuilder::ref(appearance) + " >> >>");
  auto file = dir.write(
      "in.pdf",
      testing::buildSimpleDocument(
          b, {SimplePage{"", "", "[0 0 100 100]", "/Annots [" + PdfBuilder::ref(annot) + "]"}}));
  PDFiumPageContent page = renderOne(file, renderRequest(0, Rect{0, 0, 100, 100}, 1, {100, 100}));
  ASSERT_EQ(page.status, PDFiumPageStatus::ok);
  // The page's own content is empty, so black here could only come from the annotation's
  // appearance stream.
  EXPECT_EQ(rgbAt(page.canvas, 50, 50), kWhite);
}

TEST(PDFiumRendererTest, FindsTermsIgnoringCaseOneRectanglePerMatch) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"Hello world hello", "HELLO"}));
  PDFiumPageRequest request;
  request.findTerms = {"hello", ""};
  request.charBoxes = true;
  PDFiumPageContent page = renderOne(file, request);
  ASSERT_EQ(page.status, PDFiumPageStatus::ok);
  // "Hello" and "hello" on the first line and "HELLO" on the second; the empty term adds nothing.
  ASSERT_EQ(page.findRects.size(), 3u);
  // The request has no render specification, so no canvas is made.
  EXPECT_TRUE(page.canvas.empty());
  // The first match covers what the case-sensitive search finds for "Hello".
  std::vector<Rect> exact = PDFiumVerifier::termRects(file, 0, {"Hello"});
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_NEAR(page.findRects[0].x, exact[0].x, 1e-9);
  EXPECT_NEAR(page.findRects[0].width, exact[0].width, 1e-9);
  // Together the two checks put the bottom of the third match between 670 and 690 pt, on the
  // second line.
  EXPECT_GT(page.findRects[2].y + 10, 680.0);
  EXPECT_LT(page.findRects[2].y, 690.0);
  // The boxes are those of the whole-document reader.
  EXPECT_EQ(page.charBoxes, PDFiumVerifier::charBoxes(file).at(0));
}

TEST(PDFiumRendererTest, GroupsReportUnloadableDocumentsAndPagesPerPage) {
  TempDir dir;
  auto good = dir.write(
      "good.pdf",
      testing::simpleDocument({SimplePage{"0 0 0 rg 0 0 10 10 re f", "", "[0 0 20 20]", ""}}));
  auto missing = dir.path() / "missing.pdf";
  PDFiumPageRequest in = renderRequest(0, Rect{0, 0, 20, 20}, 1, {20, 20});
  PDFiumPageRequest out = in;
  // The index picks from the list of paths given to visitGroups, so 1 means the missing file.
  out.file = 1;
  PDFiumPageRequest beyond = in;
  beyond.pageIndex = 1;
  PDFiumPageRequest tooLarge = in;
  // A width of zero cannot be drawn. The page itself exists, so this must be reported apart from
  // the page beyond the end.
  tooLarge.render->size = PixelSize{0, 20};
  tooLarge.charBoxes = true;
  std::vector<std::string> seen;
  PDFiumRenderer::visitGroups({good, missing}, {{in, out}, {beyond, tooLarge}},
                              [&](std::size_t group, std::vector<PDFiumPageContent>& pages) {
                                // A failed ASSERT leaves only this lambda; the comparison after
                                // the visit still runs and then misses the entries.
                                ASSERT_EQ(pages.size(), 2u);
                                for (const PDFiumPageContent& page : pages) {
                                  seen.push_back(std::to_string(group) + ":" +
                                                 std::to_string(page.file) + ":" +
                                                 std::to_string(static_cast<int>(page.status)) +
                                                 ":" + std::to_string(page.documentPageCount) +
                                                 ":" + std::to_string(page.canvas.width()));
                                }
                              });
  // Each entry reads group, file, status, page count, canvas width. The missing file gives count
  // 0, while the two bad requests on the good file still report its one page and have no canvas.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:0:0:1:20", "0:1:1:0:0", "1:0:2:1:0", "1:0:3:1:0"}));
}

TEST(PDFiumRendererTest, CanvasBufferIsReusedAndMayBeTakenAway) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::simpleDocument(
                                      {SimplePage{"0 0 0 rg 0 0 10 10 re f", "", "[0 0 20 20]", ""},
                                       SimplePage{"", "", "[0 0 20 20]", ""}}));
  PDFiumPageRequest first = renderRequest(0, Rect{0, 0, 20, 20}, 1, {20, 20});
  PDFiumPageRequest second = renderRequest(1, Rect{0, 0, 20, 20}, 1, {20, 20});
  std::vector<RgbaCanvas> kept;
  PDFiumRenderer::visitPages(file, {first, second, first}, [&](PDFiumPageContent& page) {
    // Painting in place must not leak into the next page.
    page.canvas.data()[0] = 7;
    // Taking the canvas away leaves the renderer without its buffer, and the next page must still
    // be drawn correctly.
    kept.push_back(std::move(page.canvas));
  });
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(rgbAt(kept[1], 10, 15), kWhite);
  // The third visit draws page 0 again, and (5, 5) lies inside its 10 x 10 square.
  EXPECT_EQ(rgbAt(kept[2], 5, 5), kBlack);
  EXPECT_EQ(kept[2].data()[0], 7);
}

TEST(PDFiumRendererTest, LongVisitsReloadWithoutChangingWhatIsSeen) {
  TempDir dir;
  // Page k has a black square at x = k; more pages than one load draws.
  std::vector<SimplePage> pages;
  // Three full loads and one page more, so the visit crosses several reloads. The count must stay
  // at 40 or below, because page k has its square in column k of a page 40 pt wide.
  const int count = 3 * PDFiumRenderer::kRendersPerLoad + 1;
  for (int k = 0; k < count; ++k) {
    pages.push_back(
        SimplePage{"0 0 0 rg " + std::to_string(k) + " 0 1 1 re f", "", "[0 0 40 2]", ""});
  }
  auto file = dir.write("in.pdf", testing::simpleDocument(pages));
  std::vector<PDFiumPageRequest> requests;
  for (int k = 0; k < count; ++k) {
    PDFiumPageRequest request = renderRequest(k, Rect{0, 0, 40, 2}, 1, {40, 2});
    // The term occurs nowhere; it makes each visit search the page's text as well as draw it.
    request.findTerms = {"none"};
    requests.push_back(request);
  }
  int seen = 0;
  PDFiumRenderer::visitPages(file, requests, [&](PDFiumPageContent& page) {
    const int k = static_cast<int>(page.pageIndex);
    // Checks the order and counts the visits in one step; the total after the loop catches pages
    // left out at the end.
    EXPECT_EQ(k, seen++);
    ASSERT_EQ(page.status, PDFiumPageStatus::ok);
    EXPECT_EQ(page.documentPageCount, count);
    EXPECT_EQ(rgbAt(page.canvas, k, 0), kBlack) << k;
    // The remainder keeps the probe inside the 40 columns: k = 37 would look at column 2.
    EXPECT_EQ(rgbAt(page.canvas, (k + 5) % 40, 0), kWhite) << k;
  });
  EXPECT_EQ(seen, count);
}

}  // namespace
}  // namespace velkano
