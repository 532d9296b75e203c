/*
 * Drives the page view through scale changes, jumps and synthetic mouse and wheel events, then
 * checks pixels, selected text, scroll position and scale. Positions are given in page points and
 * turned into viewport positions by the harness's at(), which has to be called after the zoom or
 * scroll it should reflect. Pixel checks also wait for the pages to be rendered.
 */
#include "canvas/page_view.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "canvas_harness.h"

namespace velkano {
namespace {

using testing::CanvasHarness;
using testing::CanvasPage;

CanvasPage squarePage() {
  CanvasPage page;
  page.lines = {"Hello world", "Second line"};
  // Fills a black square covering 300 to 350 on both axes, a known target for pixel checks.
  page.extraContent = "0 0 0 rg 300 300 50 50 re f\n";
  return page;
}

QColor viewportPixel(const PageView& view, QPointF at) {
  QImage image = view.viewport()->grab().toImage();
  // The grabbed image is in device pixels while positions are logical, so the point is scaled by
  // the ratio first.
  const double ratio = image.devicePixelRatio();
  return image.pixelColor((at * ratio).toPoint());
}

TEST(PageView, LargePagesRenderInTilesWhereMapped) {
  CanvasHarness canvas({squarePage()}, {600, 500});
  PageView& view = canvas.pageView();
  view.setScaleFactor(8);  // 4896 px wide: tiles
  // At scale 8, a 600 by 500 viewport shows at most 75 by 62.5 points, so the square must be
  // brought into view before it is probed.
  view.goTo(0, {310, 340});
  ASSERT_TRUE(canvas.waitForPages());
  testing::processEvents();
  const QColor inside = viewportPixel(view, canvas.at(0, {325, 325}));
  EXPECT_LT(inside.red() + inside.green() + inside.blue(), 60);
  // x = 355 is 5 points right of the square's edge, or 40 pixels at this scale. White sums to 765
  // over the three channels.
  const QColor outside = viewportPixel(view, canvas.at(0, {355, 325}));
  EXPECT_GT(outside.red() + outside.green() + outside.blue(), 700);
  // Whole pages at 100 % stay well under the cache's limit.
  EXPECT_LE(view.cacheBytes(), PageView::kCacheLimit);
}

TEST(PageView, DragSelectsCharactersAndDoubleClickAWord) {
  CanvasHarness canvas({squarePage()});
  QWidget* port = canvas.pageView().viewport();
  testing::drag(port, canvas.at(0, {73, 703}), canvas.at(0, {100, 703}));
  ASSERT_TRUE(canvas.pageView().currentSelection());
  // rfind with position 0 tests for a prefix, which leaves open how far past "Hello" the drag
  // reaches.
  EXPECT_EQ(canvas.pageView().currentSelection()->string().rfind("Hello", 0), 0u);
  testing::sendMouse(port, QEvent::MouseButtonDblClick, canvas.at(0, {120, 703}));
  ASSERT_TRUE(canvas.pageView().currentSelection());
  EXPECT_EQ(canvas.pageView().currentSelection()->string(), "world");
  // Across two lines: two lines in PDFium order.
  testing::drag(port, canvas.at(0, {73, 703}), canvas.at(0, {90, 683}));
  ASSERT_TRUE(canvas.pageView().currentSelection());
  EXPECT_EQ(canvas.pageView().currentSelection()->lines.size(), 2u);
}

TEST(PageView, ZoomKeptInRangeAndCurrentPageAtCentre) {
  CanvasHarness canvas({squarePage(), squarePage(), squarePage()}, {700, 400});
  PageView& view = canvas.pageView();
  view.setScaleFactor(20);
  EXPECT_DOUBLE_EQ(view.scaleFactor(), PageView::kMaxScale);
  view.setScaleFactor(0.01);
  EXPECT_DOUBLE_EQ(view.scaleFactor(), PageView::kMinScale);
  view.setScaleFactor(1);
  // y = 792 is the top of the page. At scale 1 the page is taller than the 400 px viewport, so it
  // also covers the centre.
  view.goTo(2, {0, 792});
  EXPECT_EQ(view.currentPage(), 2);
  view.setAutoScales(true);
  EXPECT_NEAR(view.pageRect(0).width,
              700 - 2 * PageView::kPageGap -
                  (view.verticalScrollBar()->isVisible() ? view.verticalScrollBar()->width() : 0),
              1.0);
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

void wheel(QWidget* widget, QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
  // The pixel delta is left empty, so the angle delta alone carries the movement; 120 is one
  // notch, positive away from the user.
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

TEST(PageView, BoxModeWheelScrollsAndCtrlWheelZooms) {
  CanvasHarness canvas({squarePage(), squarePage()}, {700, 500});
  canvas.setBoxMode(RegionTool::rectangle, false);
  const QPointF middle(300, 250);
  // In box mode the overlay receives the mouse, so wheel events sent to it must still reach the
  // page view.
  wheel(&canvas.overlay(), middle, -120, Qt::NoModifier);
  EXPECT_GT(canvas.pageView().verticalScrollBar()->value(), 0);
  wheel(&canvas.overlay(), middle, 120, Qt::ControlModifier);
  EXPECT_NEAR(canvas.pageView().scaleFactor(), 1.1, 1e-9);
}

}  // namespace
}  // namespace velkano
