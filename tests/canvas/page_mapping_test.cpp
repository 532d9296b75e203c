/*
 * Checks the conversions between view, normalised and PDF page coordinates at the four page
 * rotations. One test compares two routes from view to page and then goes back again; another
 * compares the result with PDFium on a real file. The crop boxes lie away from the origin, so a
 * lost crop offset shows up as an error. The remaining tests cover unusable input and files that
 * cannot be opened.
 */
#include "canvas/page_mapping.h"

#include <cmath>

#include <gtest/gtest.h>

#include "canvas/shown_document.h"
#include "canvas_fixture.h"
#include "model/region_selection.h"

namespace velkano {
namespace {

using testing::CanvasPage;
using testing::TempDir;

// Crop box inside the media box and away from its origin, at each rotation.
class PageMappingRotation : public ::testing::TestWithParam<int> {};

TEST_P(PageMappingRotation, ViewToNormalisedToExportPointsEqualsViewToPage) {
  const PageGeometry geometry(Rect{0, 0, 612, 792}, Rect{40, 60, 500, 700}, GetParam());
  const Point size = PageMapping::displaySize(geometry);
  // The shown rectangle is the page's display size enlarged 1.5 times and shifted by (13, 27), so
  // both scale and offset take part. The points tested include its top left and bottom right
  // corners.
  const Rect shown{13, 27, size.x * 1.5, size.y * 1.5};
  for (const Point view : {Point{13, 27}, Point{200, 300},
                           Point{13 + size.x * 1.5, 27 + size.y * 1.5}, Point{500, 40}}) {
    const Point normalized = PageMapping::normalizedFromView(shown, view);
    // A polygon with one vertex carries the normalised point through pagePoints, the route that
    // regions take to page coordinates, and front() reads that vertex back.
    const RegionSelection polygon(UUID::random(), 0, RegionSelection::Shape::polygon, {normalized},
                                  std::nullopt, true, false);
    const Point exported = geometry.pagePoints(polygon).front();
    const Point direct = PageMapping::pageFromView(geometry, shown, view);
    EXPECT_NEAR(exported.x, direct.x, 1e-9);
    EXPECT_NEAR(exported.y, direct.y, 1e-9);
    const Point back = PageMapping::viewFromPage(geometry, shown, direct);
    EXPECT_NEAR(back.x, view.x, 1e-9);
    EXPECT_NEAR(back.y, view.y, 1e-9);
  }
}

TEST_P(PageMappingRotation, CropCornersLandWherePdfiumPutsThem) {
  TempDir dir;
  CanvasPage page;
  page.cropBox = "[40 60 540 760]";
  page.rotate = GetParam();
  const std::filesystem::path file = testing::writeCanvasDocument(dir, "page.pdf", {page});
  std::shared_ptr<const ShownDocument> document = ShownDocument::open(file);
  ASSERT_NE(document, nullptr);
  const PageGeometry& geometry = document->pages[0];
  EXPECT_EQ(geometry.rotate, GetParam());
  const Point size = PageMapping::displaySize(geometry);
  const Rect device{0, 0, size.x * 2, size.y * 2};
  const Rect crop = geometry.crop.standardized();
  for (const Point corner : {Point{crop.minX(), crop.minY()}, Point{crop.maxX(), crop.minY()},
                             Point{crop.maxX(), crop.maxY()}, Point{crop.minX(), crop.maxY()}}) {
    const std::optional<Point> pdfium =
        DisplayDocument::pdfiumPageToDevice(file, 0, device, corner);
    ASSERT_TRUE(pdfium);
    const Point ours = PageMapping::viewFromPage(geometry, device, corner);
    // PDFium's page-to-device call returns whole pixels, hence a tolerance of 1. The device is
    // twice the display size, so that is half a page point, while confusing two corners would be
    // out by 1000 pixels or more.
    EXPECT_NEAR(ours.x, pdfium->x, 1.0) << corner.x << "," << corner.y;
    EXPECT_NEAR(ours.y, pdfium->y, 1.0) << corner.x << "," << corner.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Rotations, PageMappingRotation, ::testing::Values(0, 90, 180, 270));

TEST(PageMapping, NormalizedFromViewGivesOriginForUnusableInput) {
  EXPECT_EQ(PageMapping::normalizedFromView(Rect{0, 0, 0, 10}, {5, 5}).x, 0);
  EXPECT_EQ(PageMapping::normalizedFromView(Rect::null(), {5, 5}).y, 0);
  // One NaN coordinate resets both results, although y alone would give 0.5.
  const Point p = PageMapping::normalizedFromView(Rect{0, 0, 10, 10}, {NAN, 5});
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // Not clamped.
  EXPECT_DOUBLE_EQ(PageMapping::normalizedFromView(Rect{0, 0, 10, 10}, {15, -5}).x, 1.5);
}

TEST(ShownDocument, UnreadableFilesGiveNone) {
  TempDir dir;
  EXPECT_EQ(ShownDocument::open(dir.write("junk.pdf", "not a pdf")), nullptr);
  EXPECT_EQ(ShownDocument::open(dir.path() / "missing.pdf"), nullptr);
}

}  // namespace
}  // namespace velkano
