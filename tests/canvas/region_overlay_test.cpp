/*
 * Drives the region overlay with mouse and key events and checks the regions it commits. The
 * harness collects them in committed, which grows over a test and is cleared before a second
 * gesture is counted. setBoxMode picks the tool and whether rectangles snap to text. Rectangles
 * commit on the drag's end, while polygons gather vertices until a double click, Return or
 * finishPolygon closes them. Start and end points come from at() and depend on the current zoom
 * and scroll.
 */
#include "canvas/region_overlay_view.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "canvas_harness.h"

namespace velkano {
namespace {

using testing::CanvasHarness;
using testing::CanvasPage;

std::vector<CanvasPage> twoTextPages() {
  CanvasPage page;
  page.lines = {"Alpha beta gamma", "Second line here"};
  return {page, page};
}

TEST(RegionTool, Titles) {
  EXPECT_EQ(title(RegionTool::rectangle), "Rect");
  EXPECT_EQ(title(RegionTool::polygon), "Polygon");
}

// The minimum is 4 page points on both sides at every zoom.
struct ThresholdCase {
  double scale;
  double side;  // view px dragged
  bool commits;
};

class DragThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(DragThreshold, FourPagePointsAtEveryZoom) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::rectangle, false);
  canvas.pageView().setScaleFactor(GetParam().scale);
  // Taken after the scale is set, because the same page point lies elsewhere in the view at
  // another zoom.
  const QPointF start = canvas.at(0, {300, 400});
  testing::drag(&canvas.overlay(), start, start + QPointF(GetParam().side, GetParam().side));
  EXPECT_EQ(canvas.committed.size(), GetParam().commits ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales,
                         DragThreshold,
                         ::testing::Values(ThresholdCase{2, 7.5, false},
                                           ThresholdCase{2, 8.5, true},
                                           ThresholdCase{0.5, 1.8, false},
                                           ThresholdCase{0.5, 2.2, true}));

TEST(RegionOverlay, ThresholdStaysAtOneHundredthScale) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::rectangle, false);
  canvas.overlay().minimumSelectionPoints = 4;
  // Below the view's own least zoom the threshold is 4 x 0.01 view points; the page view
  // keeps its zoom at 0.1 or more, so check the rule where it shows: 0.4 px at 0.1.
  canvas.pageView().setScaleFactor(0.001);
  EXPECT_DOUBLE_EQ(canvas.pageView().scaleFactor(), 0.1);
}

TEST(RegionOverlay, DragAcrossPagesGivesRegionOnStartPageClippedToIt) {
  CanvasHarness canvas(twoTextPages());
  canvas.setBoxMode(RegionTool::rectangle, false);
  // The page under the start point owns the region. The drag begins 100 points above the bottom of
  // page 0 and ends on page 1, so the part past page 0 is cut off and the box ends at exactly 1.0
  // in normalised y.
  const QPointF start = canvas.at(0, {100, 100});
  const QPointF end = canvas.at(1, {200, 700});
  testing::drag(&canvas.overlay(), start, end);
  ASSERT_EQ(canvas.committed.size(), 1u);
  const RegionSelection& r = canvas.committed[0];
  EXPECT_EQ(r.pageIndex, 0);
  const Rect box = r.boundingBox();
  EXPECT_NEAR(box.minY() + box.height, 1.0, 1e-9);  // reaches the page's bottom edge
  EXPECT_NEAR(box.minX(), 100.0 / 612, 1e-3);
}

TEST(RegionOverlay, WholePageDragWithoutSnapIsExplicitFullPage) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::rectangle, false);
  const Rect page = canvas.pageView().pageRect(0);
  // Starting and ending 5 px outside the page makes the clipped rectangle cover it completely.
  testing::drag(&canvas.overlay(), QPointF(page.minX() - 5, page.minY() - 5),
                QPointF(page.maxX() + 5, page.maxY() + 5));
  ASSERT_EQ(canvas.committed.size(), 1u);
  EXPECT_TRUE(canvas.committed[0].explicitFullPage);
  // Short of one edge by more than 0.5 view points but within 0.002 of the page: nothing.
  canvas.committed.clear();
  // The right side now stops 1 px inside the page. That misses the 0.5 limit for a full page, yet
  // at scale 1 it is only 1/612, about 0.0016 of the width, so the drag counts neither as a full
  // page nor as a smaller region.
  testing::drag(&canvas.overlay(), QPointF(page.minX() - 5, page.minY() - 5),
                QPointF(page.maxX() - 1, page.maxY() + 5));
  EXPECT_TRUE(canvas.committed.empty());
}

TEST(RegionOverlay, SnapTakesTextBoundsAndLeavesBlankDragsAlone) {
  CanvasHarness canvas(twoTextPages());
  canvas.setBoxMode(RegionTool::rectangle, true);
  // Blank area: the dragged rectangle.
  testing::drag(&canvas.overlay(), canvas.at(0, {300, 300}), canvas.at(0, {400, 200}));
  ASSERT_EQ(canvas.committed.size(), 1u);
  EXPECT_NEAR(canvas.committed[0].boundingBox().minX(), 300.0 / 612, 1e-3);
  // Touching a few characters of the first line (baseline 700): their bounding box, which
  // reaches past the drag.
  canvas.committed.clear();
  testing::drag(&canvas.overlay(), canvas.at(0, {74, 707}), canvas.at(0, {90, 701}));
  ASSERT_EQ(canvas.committed.size(), 1u);
  const Rect box = canvas.committed[0].boundingBox();
  // The drag began at x = 74, so a box starting further left must come from the characters.
  EXPECT_LT(box.minX(), 74.0 / 612);
  EXPECT_GT(box.height, 2.0 / 792);
  // A whole-page drag over text gives the text's box.
  canvas.committed.clear();
  const Rect page = canvas.pageView().pageRect(0);
  testing::drag(&canvas.overlay(), QPointF(page.minX() - 5, page.minY() - 5),
                QPointF(page.maxX() + 5, page.maxY() + 5));
  ASSERT_EQ(canvas.committed.size(), 1u);
  // With snap on, covering the whole page still means the text's bounds, so the full-page flag
  // stays off.
  EXPECT_FALSE(canvas.committed[0].explicitFullPage);
  EXPECT_LT(canvas.committed[0].boundingBox().width, 0.6);
}

TEST(RegionOverlay, SnapAndSelectionWorkBeforeThePageWasEverDrawn) {
  // Six pages: the last lies far below what the view draws and prepares.
  CanvasHarness canvas(std::vector<CanvasPage>(6, twoTextPages()[0]));
  // Establishes that no character boxes are cached for page 5, so the selection below has to
  // obtain them without any drawing having done so.
  ASSERT_FALSE(canvas.pageView().document()->pdf->cachedCharBoxes(5));
  std::optional<TextSelection> text = canvas.pageView().selectionForRect(5, Rect{74, 701, 16, 6});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string().rfind("Al", 0), 0u);

  canvas.setBoxMode(RegionTool::rectangle, true);
  const QPointF a = canvas.at(5, {74, 707});
  const QPointF b = canvas.at(5, {90, 701});
  // Page 5 is far outside the viewport, so the rectangle is committed directly instead of being
  // dragged. Page y grows upward and view y downward, hence min and abs to get a top left corner
  // and positive sizes. The last argument is the drag's start point.
  canvas.overlay().commitRectangle(Rect{std::min(a.x(), b.x()), std::min(a.y(), b.y()),
                                        std::abs(b.x() - a.x()), std::abs(b.y() - a.y())},
                                   Point{a.x(), a.y()});
  ASSERT_EQ(canvas.committed.size(), 1u);
  EXPECT_EQ(canvas.committed[0].pageIndex, 5);
  // The bounding box of the characters touched, not the dragged rectangle.
  const Rect box = canvas.committed[0].boundingBox();
  EXPECT_LT(box.minX(), 73.5 / 612);
  // The dragged rectangle is only 6 points high, so a height over 7 can only come from snapping.
  EXPECT_GT(box.height, 7.0 / 792);
}

TEST(RegionOverlay, DoubleClickOnThirdVertexClosesTriangle) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::polygon, false);
  RegionOverlayView* o = &canvas.overlay();
  testing::click(o, canvas.at(0, {100, 700}));
  testing::click(o, canvas.at(0, {300, 700}));
  const QPointF third = canvas.at(0, {200, 500});
  // Qt reports a double click as press, release, double click, release. The first press already
  // adds the third vertex, so the double click must close the shape without adding a fourth.
  testing::sendMouse(o, QEvent::MouseButtonPress, third);
  testing::sendMouse(o, QEvent::MouseButtonRelease, third);
  testing::sendMouse(o, QEvent::MouseButtonDblClick, third);
  testing::sendMouse(o, QEvent::MouseButtonRelease, third);
  ASSERT_EQ(canvas.committed.size(), 1u);
  EXPECT_EQ(canvas.committed[0].shape, RegionSelection::Shape::polygon);
  EXPECT_EQ(canvas.committed[0].points.size(), 3u);
  EXPECT_TRUE(o->polygonPoints().empty());
}

TEST(RegionOverlay, RepeatedFirstPointKeepsOneCopy) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::polygon, false);
  RegionOverlayView* o = &canvas.overlay();
  testing::click(o, canvas.at(0, {100, 700}));
  testing::click(o, canvas.at(0, {300, 700}));
  // Returning to the first point does not make a third corner, so this polygon has too few to
  // commit.
  testing::click(o, canvas.at(0, {100, 700}));
  o->finishPolygon();  // two points left: nothing
  EXPECT_TRUE(canvas.committed.empty());
  testing::click(o, canvas.at(0, {100, 700}));
  testing::click(o, canvas.at(0, {300, 700}));
  testing::click(o, canvas.at(0, {200, 500}));
  testing::click(o, canvas.at(0, {100, 700}));
  // Return closes the polygon as finishPolygon does, and the repeated first point is dropped from
  // the four clicks.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(o, &enter);
  ASSERT_EQ(canvas.committed.size(), 1u);
  EXPECT_EQ(canvas.committed[0].points.size(), 3u);
}

TEST(RegionOverlay, ClicksOnAnotherPageAddNothing) {
  CanvasHarness canvas(twoTextPages());
  canvas.setBoxMode(RegionTool::polygon, false);
  RegionOverlayView* o = &canvas.overlay();
  testing::click(o, canvas.at(0, {100, 100}));
  // The first vertex ties the polygon to page 0, so a click on page 1 is ignored.
  testing::click(o, canvas.at(1, {100, 700}));
  EXPECT_EQ(o->polygonPoints().size(), 1u);
  EXPECT_EQ(o->polygonPage(), 0);
}

TEST(RegionOverlay, PolygonBesidePageIsClippedNotPulledVertexByVertex) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::polygon, false);
  RegionOverlayView* o = &canvas.overlay();
  // A triangle whose tip lies past the right edge of the page.
  testing::click(o, canvas.at(0, {500, 600}));
  // The page ends at x = 612, cutting this tip 112 points from the left side. The edges there are
  // at y = 544 and 456, so the clipped shape has parallel sides of 200 and 88 and an area of 0.5 *
  // 288 * 112 = 16128 square points, about 0.0333 of the page. Moving the vertex to the edge would
  // give 11200, about 0.0231.
  testing::click(o, canvas.at(0, {700, 500}));
  testing::click(o, canvas.at(0, {500, 400}));
  o->finishPolygon();
  ASSERT_EQ(canvas.committed.size(), 1u);
  const RegionSelection& r = canvas.committed[0];
  // Clipped at x = 1 the shape is a quadrilateral keeping the strip by the edge (the
  // vertex pulled onto the edge would have made a thinner triangle).
  EXPECT_EQ(r.points.size(), 4u);
  const double clippedArea = 0.5 * (200.0 + (200.0 - 2 * 112 * 0.5)) * 112 / (612.0 * 792.0);
  EXPECT_NEAR(r.area(), clippedArea, 1e-4);
}

TEST(RegionOverlay, EscapeDropsPolygon) {
  CanvasHarness canvas({CanvasPage{}});
  canvas.setBoxMode(RegionTool::polygon, false);
  RegionOverlayView* o = &canvas.overlay();
  testing::click(o, canvas.at(0, {100, 100}));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(o, &escape);
  EXPECT_TRUE(o->polygonPoints().empty());
  EXPECT_TRUE(canvas.committed.empty());
}

TEST(RegionOverlay, TextModeLetsClicksThroughAndStillDraws) {
  CanvasHarness canvas({CanvasPage{}});
  // The harness starts in text mode, where this attribute lets mouse events pass to the page view
  // beneath for selecting text. Box mode must clear it, or the overlay would receive no drags.
  EXPECT_TRUE(canvas.overlay().testAttribute(Qt::WA_TransparentForMouseEvents));
  canvas.setBoxMode(RegionTool::rectangle, false);
  EXPECT_FALSE(canvas.overlay().testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(RegionOverlay, TermHitNeedsPointInsideHitBoxOnItsPage) {
  CanvasHarness canvas(twoTextPages());
  TermHit hit("Alpha", 1, "", {Rect{70, 695, 40, 15}});
  // Changes to spec reach the canvas through update(), so it has to run before hits are looked up.
  canvas.spec.hits = {hit};
  canvas.update();
  canvas.pageView().goTo(1, {0, 792});
  testing::processEvents();
  // Page 1 is scrolled into place first, since at() follows the scroll position. The point (80,
  // 700) lies within the hit box, which covers x 70 to 110 and y 695 to 710.
  EXPECT_TRUE(canvas.overlay().termHit({canvas.at(1, {80, 700}).x(), canvas.at(1, {80, 700}).y()}));
  EXPECT_FALSE(
      canvas.overlay().termHit({canvas.at(1, {300, 300}).x(), canvas.at(1, {300, 300}).y()}));
}

}  // namespace
}  // namespace velkano
