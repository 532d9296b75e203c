/*
 * Checks that a page drawing made with Kept::keep is handed to a later Kept::reuse request, and
 * under which conditions. Drawings are held only while a PDFiumReadScope is open and are found by
 * file contents, page, area, scale and size. The tests go through the renderer, then look into the
 * store with a key built the same way, and the last one fills the store directly to reach its byte
 * bound.
 */
#include "pdf/pdfium_kept_renders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf/pdfium_renderer.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::SimplePage;
using testing::TempDir;

// A 100 x 100 pt page with a black square at `x`.
std::string squareAt(int x) {
  return testing::simpleDocument(
      {SimplePage{"0 0 0 rg " + std::to_string(x) + " 10 20 20 re f", "", "[0 0 100 100]", ""}});
}

PDFiumPageRequest drawing(double scale, PDFiumPageRequest::Kept kept) {
  PDFiumPageRequest request;
  request.render =
      PDFiumRenderSpec{Rect{0, 0, 100, 100}, scale,
                       *RgbaCanvas::scaledSize(100, 100, scale, PixelRounding::halfAwayFromZero)};
  // The mode is the only thing that differs between requests of one scale, so keep and reuse lead
  // to the same key.
  request.kept = kept;
  return request;
}

// What a visit of one page hands its visitor.
RgbaCanvas drawn(const std::filesystem::path& file, const PDFiumPageRequest& request) {
  RgbaCanvas canvas;
  PDFiumRenderer::visitPages(file, {request}, [&](PDFiumPageContent& page) {
    EXPECT_EQ(page.status, PDFiumPageStatus::ok);
    // The canvas is moved out because the page content belongs to the visit. If the visitor is not
    // called, the returned canvas stays empty.
    canvas = std::move(page.canvas);
  });
  return canvas;
}

// Whether the drawing of page 0 of `file` at `scale` is kept.
bool isKept(const std::filesystem::path& file, double scale) {
  const PDFiumPageRequest request = drawing(scale, PDFiumPageRequest::Kept::none);
  const PDFiumRenderSpec& spec = *request.render;
  // The key holds a digest of the file's present contents and not its path, so the file must be
  // readable here. Looking a drawing up does not take it out of the store, so this check can be
  // repeated.
  PDFiumKeptRenders::Key key{*FileDigest::contents(file), 0, spec.media, spec.scale, spec.size};
  PDFiumSession session;
  return PDFiumKeptRenders::find(session, key) != nullptr;
}

bool blackAt(const RgbaCanvas& canvas, int x, int y) {
  const std::uint8_t* p = canvas.pixel(x, y);
  return p != nullptr && p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST(PDFiumKeptRendersTest, AKeptDrawingIsHandedOnceToTheSameRequestInTheScope) {
  TempDir dir;
  const auto file = dir.write("in.pdf", squareAt(10));
  // Drawn before the scope opens, this serves as the reference for the pixels of both kept and
  // reused drawings.
  const RgbaCanvas fresh = drawn(file, drawing(2, PDFiumPageRequest::Kept::none));
  ASSERT_FALSE(fresh.empty());
  {
    const PDFiumReadScope scope;
    EXPECT_EQ(drawn(file, drawing(2, PDFiumPageRequest::Kept::keep)).pixels(), fresh.pixels());
    EXPECT_TRUE(isKept(file, 2));
    // Another scale is another drawing: neither taken nor let go.
    EXPECT_EQ(drawn(file, drawing(1, PDFiumPageRequest::Kept::reuse)).width(), 100);
    EXPECT_TRUE(isKept(file, 2));
    // Reuse takes the drawing out of the store, so the next reuse request has to draw the page
    // again.
    const RgbaCanvas reused = drawn(file, drawing(2, PDFiumPageRequest::Kept::reuse));
    EXPECT_EQ(reused.width(), fresh.width());
    EXPECT_EQ(reused.pixels(), fresh.pixels());
    EXPECT_FALSE(isKept(file, 2));
    // Nothing kept any more: drawn again, the same.
    EXPECT_EQ(drawn(file, drawing(2, PDFiumPageRequest::Kept::reuse)).pixels(), fresh.pixels());
    drawn(file, drawing(2, PDFiumPageRequest::Kept::keep));
    EXPECT_TRUE(isKept(file, 2));
  }
  // The scope's end lets everything go; outside a scope nothing is kept.
  EXPECT_FALSE(isKept(file, 2));
  drawn(file, drawing(2, PDFiumPageRequest::Kept::keep));
  EXPECT_FALSE(isKept(file, 2));
}

TEST(PDFiumKeptRendersTest, AFileWithOtherBytesAtThePathIsDrawnAnew) {
  TempDir dir;
  const auto file = dir.write("in.pdf", squareAt(10));
  const PDFiumReadScope scope;
  const RgbaCanvas before = drawn(file, drawing(2, PDFiumPageRequest::Kept::keep));
  // At scale 2 the square at 10 pt covers x pixels 20 to 60, so 25 is black. Moved to 60 pt it
  // covers 120 to 160, so 125 is black and 25 is not.
  EXPECT_TRUE(blackAt(before, 25, 25));
  testing::writeFile(file, squareAt(60));
  const RgbaCanvas after = drawn(file, drawing(2, PDFiumPageRequest::Kept::reuse));
  EXPECT_FALSE(blackAt(after, 25, 25));
  EXPECT_TRUE(blackAt(after, 125, 25));
}

TEST(PDFiumKeptRendersTest, PixelsKeptStayWithinTheBound) {
  const PDFiumReadScope scope;
  PDFiumKeptRenders::Key key;
  RgbaCanvas page;
  // A quarter of the bound each: four fit, the fifth is not kept.
  ASSERT_TRUE(page.reset(4096, static_cast<int>(PDFiumKeptRenders::maximumBytes / 4 / 16384)));
  PDFiumSession session;
  for (int k = 0; k < 5; ++k) {
    // Only the page index tells these keys apart.
    key.pageIndex = k;
    PDFiumKeptRenders::keep(session, key, page);
  }
  for (int k = 0; k < 5; ++k) {
    key.pageIndex = k;
    EXPECT_EQ(PDFiumKeptRenders::find(session, key) != nullptr, k < 4) << k;
  }
  // Dropping one drawing gives its bytes back, so page 4, turned away before, now fits.
  key.pageIndex = 0;
  PDFiumKeptRenders::drop(session, key);
  key.pageIndex = 4;
  PDFiumKeptRenders::keep(session, key, page);
  EXPECT_NE(PDFiumKeptRenders::find(session, key), nullptr);
}

}  // namespace
}  // namespace velkano
