// The display document draws what a viewer shows of a page: a filled-in form field with its
// value and a note without an appearance stream, through PDFium's form-fill environment, at
// every placement the canvas uses (whole pages, tiles, quarter turns).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pdf/display_document.h"
#include "pdf/pdfium_renderer.h"
#include "support/form_pages.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

// Dark pixels (any channel at most 96) inside a pixel rectangle of the canvas (rows from the
// top), and red ones.
struct Ink {
  int dark = 0;
  int red = 0;
};

Ink inkIn(const RgbaCanvas& canvas, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = std::max(0, y0); y < std::min(canvas.height(), y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(canvas.width(), x1); ++x) {
      const std::uint8_t* p = canvas.data() + canvas.rowBytes() * static_cast<std::size_t>(y) +
                              4 * static_cast<std::size_t>(x);
      ink.dark += p[0] < 96 && p[1] < 96 && p[2] < 96;
      ink.red += p[0] > 180 && p[1] < 90 && p[2] < 90;
    }
  }
  return ink;
}

const Rect kMedia{0, 0, 612, 792};

// Page point (x, y) at pixel (x - dx, 792 - y - dy): one point per pixel, rows from the top.
AffineTransform upright(double dx = 0, double dy = 0) {
  return AffineTransform{1, 0, 0, -1, -dx, 792 - dy};
}

RgbaCanvas whiteCanvas(int width, int height) {
  RgbaCanvas canvas;
  EXPECT_TRUE(canvas.reset(width, height));
  std::fill(canvas.data(), canvas.data() + canvas.rowBytes() * static_cast<std::size_t>(height),
            std::uint8_t{255});
  return canvas;
}

TEST(DisplayDocumentForm, AFieldsValueAndANoteWithoutAppearanceAreDrawn) {
  TempDir dir;
  const auto file = dir.write("form.pdf", testing::formDocument());
  std::shared_ptr<DisplayDocument> document = DisplayDocument::open(file);
  ASSERT_TRUE(document);
  RgbaCanvas canvas = whiteCanvas(612, 792);
  ASSERT_TRUE(document->render(0, kMedia, upright(), Rect::null(), canvas));
  // The field [72 640 360 664]: its value in black inside the box (the frame left out).
  EXPECT_GT(inkIn(canvas, 76, 792 - 662, 356, 792 - 642).dark, 150) << "the field's value";
  // The note [72 560 360 590] in red.
  EXPECT_GT(inkIn(canvas, 76, 792 - 588, 356, 792 - 562).red, 150) << "the note's text";
  // The page's own line still there.
  EXPECT_GT(inkIn(canvas, 72, 792 - 732, 400, 792 - 716).dark, 100);
  // Nowhere else.
  EXPECT_EQ(inkIn(canvas, 0, 792 - 540, 612, 792).dark, 0);
}

TEST(DisplayDocumentForm, WithoutTheEnvironmentTheFieldWouldStayEmpty) {
  TempDir dir;
  const auto file = dir.write("form.pdf", testing::formDocument());
  PDFiumSession pdfium;
  PDFiumDocument document = pdfium.loadDocument(file);
  PDFiumPage page = pdfium.loadPage(document, 0);
  ASSERT_TRUE(page);
  RgbaCanvas canvas = whiteCanvas(612, 792);
  PDFiumDrawSpec spec;
  spec.media = kMedia;
  spec.pageToPixel = upright();
  spec.clip = Rect::null();
  spec.annotations = true;
  ASSERT_TRUE(PDFiumRenderer::draw(pdfium, page, spec, canvas));
  EXPECT_EQ(inkIn(canvas, 76, 792 - 662, 356, 792 - 642).dark, 0);
}

TEST(DisplayDocumentForm, ATileShowsTheSameFieldPixelsAsTheWholePage) {
  TempDir dir;
  const auto file = dir.write("form.pdf", testing::formDocument());
  std::shared_ptr<DisplayDocument> document = DisplayDocument::open(file);
  ASSERT_TRUE(document);
  RgbaCanvas whole = whiteCanvas(612, 792);
  ASSERT_TRUE(document->render(0, kMedia, upright(), Rect::null(), whole));
  // A 200 x 100 tile whose top-left is page pixel (150, 110): half the field's value in it.
  RgbaCanvas tile = whiteCanvas(200, 100);
  ASSERT_TRUE(document->render(0, kMedia, upright(150, 110), Rect::null(), tile));
  int same = 0;
  int inked = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const std::uint8_t* a = tile.data() + tile.rowBytes() * static_cast<std::size_t>(y) + 4 * x;
      const std::uint8_t* b = whole.data() + whole.rowBytes() * static_cast<std::size_t>(y + 110) +
                              4 * static_cast<std::size_t>(x + 150);
      same +=
          std::abs(a[0] - b[0]) < 40 && std::abs(a[1] - b[1]) < 40 && std::abs(a[2] - b[2]) < 40;
      inked += a[0] < 96;
    }
  }
  EXPECT_GT(inked, 50);
  EXPECT_GT(same, 200 * 100 * 98 / 100);
}

TEST(DisplayDocumentForm, QuarterTurnsPlaceTheFieldWhereThePageIsTurned) {
  TempDir dir;
  const auto file = dir.write("form.pdf", testing::formDocument());
  std::shared_ptr<DisplayDocument> document = DisplayDocument::open(file);
  ASSERT_TRUE(document);
  // A quarter turn clockwise: page (x, y) at pixel (y, x), the page 792 wide, 612 high.
  RgbaCanvas turned = whiteCanvas(792, 612);
  ASSERT_TRUE(document->render(0, kMedia, AffineTransform{0, 1, 1, 0, 0, 0}, Rect::null(), turned));
  EXPECT_GT(inkIn(turned, 642, 76, 662, 356).dark, 150) << "the field, turned";
}

TEST(DisplayDocumentForm, PlacementsForEveryQuarterTurnAndNoneForASkew) {
  // Upright, one point per pixel: the page's box from the top left.
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, upright()),
            (PDFiumFormPlacement{0, 0, 612, 792, 0}));
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, upright(100, 50)),
            (PDFiumFormPlacement{-100, -50, 612, 792, 0}));
  // Twice the size.
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, AffineTransform{2, 0, 0, -2, 0, 1584}),
            (PDFiumFormPlacement{0, 0, 1224, 1584, 0}));
  // Turned clockwise a quarter: (x, y) -> (y, x).
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, AffineTransform{0, 1, 1, 0, 0, 0}),
            (PDFiumFormPlacement{0, 0, 792, 612, 1}));
  // A half turn: (x, y) -> (612 - x, y).
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, AffineTransform{-1, 0, 0, 1, 612, 0}),
            (PDFiumFormPlacement{0, 0, 612, 792, 2}));
  // Three quarters: (x, y) -> (792 - y, 612 - x).
  EXPECT_EQ(PDFiumRenderer::formPlacement(kMedia, AffineTransform{0, -1, -1, 0, 792, 612}),
            (PDFiumFormPlacement{0, 0, 792, 612, 3}));
  // A mirror or a skew is no placement PDFium takes.
  EXPECT_FALSE(PDFiumRenderer::formPlacement(kMedia, AffineTransform{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(PDFiumRenderer::formPlacement(kMedia, AffineTransform{1, 0.3, 0, -1, 0, 792}));
  EXPECT_FALSE(PDFiumRenderer::formPlacement(Rect::null(), upright()));
}

}  // namespace
}  // namespace velkano
