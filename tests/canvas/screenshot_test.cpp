// Screenshots of the canvas and the page sheet on a real X server (run under xvfb-run),
// checked for colour where the mapping puts things. Saved under the build folder.
#include <filesystem>
#include <functional>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "canvas/page_mapping.h"
#include "canvas/pdf_jump_sheet.h"
#include "canvas_harness.h"

namespace velkano {
namespace {

using testing::CanvasHarness;
using testing::CanvasPage;

// Saves the widget's picture and returns it in device pixels, so callers multiply logical
// positions by the widget's ratio. A failed save is reported but does not stop the colour checks.
QImage shoot(QWidget* widget, const std::string& name) {
  const QPixmap pixmap = widget->grab();
  std::filesystem::create_directories(VELKANO_SCREENSHOT_DIR);
  const std::string path = std::string(VELKANO_SCREENSHOT_DIR) + "/" + name;
  EXPECT_TRUE(pixmap.save(QString::fromStdString(path), "PNG")) << path;
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1);
  return image;
}

// Whether some pixel within `radius` logical px of the point passes the test.
bool anyNear(const QImage& image,
             double ratio,
             QPointF at,
             int radius,
             const std::function<bool(QColor)>& test) {
  // The centre and radius are converted to device pixels, and a square is searched, not a circle.
  // With ratio 2, point (10, 20) and radius 2, that is x 16 to 24 and y 36 to 44.
  const int cx = static_cast<int>(at.x() * ratio);
  const int cy = static_cast<int>(at.y() * ratio);
  const int r = static_cast<int>(radius * ratio);
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      // Near an edge the square can reach outside the image, so those positions are skipped before
      // a colour is read.
      if (image.valid(x, y) && test(image.pixelColor(x, y))) {
        return true;
      }
    }
  }
  return false;
}

QPointF containerPoint(const CanvasHarness& canvas, std::int64_t page, Point p) {
  // at() gives viewport positions, but the screenshots show the whole container, so the viewport's
  // offset within it has to be added.
  return canvas.pageView().viewport()->mapTo(canvas.view.get(), canvas.at(page, p).toPoint());
}

TEST(Screenshot, RotatedPageWithRegionsAndHits) {
  CanvasPage page;
  page.mediaBox = "[0 0 612 792]";
  page.cropBox = "[20 30 600 780]";
  page.rotate = 90;
  page.lines = {"Hello world"};
  page.extraContent = "0 0 0 rg 300 300 50 50 re f\n";
  CanvasHarness canvas({page}, {820, 640});
  TermHit hit("Hello", 0, "", {Rect{72, 697, 30, 12}});
  canvas.spec.hits = {hit};
  canvas.spec.focusedHitID = hit.id;
  canvas.spec.selections = {
      RegionSelection::rectangle(0, {0.1, 0.6}, {0.3, 0.8}, std::nullopt, true, false)};
  canvas.update();
  // The colours are only meaningful once the page is rendered and pending events have been
  // handled, so both come before the screenshot.
  ASSERT_TRUE(canvas.waitForPages());
  testing::processEvents();
  const double ratio = canvas.view->devicePixelRatioF();
  const QImage image = shoot(canvas.view.get(), "canvas_rotated.png");
  // The black square's centre.
  const QColor square = image.pixelColor((containerPoint(canvas, 0, {325, 325}) * ratio).toPoint());
  EXPECT_LT(square.red() + square.green() + square.blue(), 60);
  // Page white beside it.
  const QColor blank = image.pixelColor((containerPoint(canvas, 0, {200, 200}) * ratio).toPoint());
  EXPECT_GT(blank.red() + blank.green() + blank.blue(), 720);
  // The hit's orange outline around its box.
  const Rect pageRect = canvas.pageView().pageRect(0);
  const Rect hitView =
      PageMapping::viewRectFromPage(canvas.pageView().document()->pages[0], pageRect, hit.boxes[0]);
  const QPoint origin = canvas.pageView().viewport()->mapTo(canvas.view.get(), QPoint(0, 0));
  // Looks at the middle of the box's left edge. Two pixels of slack allow for rounding and the
  // width of the line.
  EXPECT_TRUE(anyNear(image, ratio,
                      QPointF(hitView.minX() + origin.x(), hitView.midY() + origin.y()), 2,
                      [](QColor c) {
                        return c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 90;
                      }));
  // The region's red tint inside it.
  const Point inside = PageMapping::viewFromNormalized(pageRect, {0.2, 0.7});
  const QColor tint = image.pixelColor(
      QPointF((inside.x + origin.x()) * ratio, (inside.y + origin.y()) * ratio).toPoint());
  // Page white has equal channels, so red exceeding green shows the tint.
  EXPECT_GT(tint.red(), tint.green() + 10);
}

TEST(Screenshot, SelectionBar) {
  CanvasPage page;
  page.lines = {"Hello world", "Second line"};
  CanvasHarness canvas({page}, {700, 500});
  canvas.selectText(0, Rect{72, 698, 25, 8});
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  testing::processEvents();
  const double ratio = canvas.view->devicePixelRatioF();
  const QImage image = shoot(canvas.view.get(), "canvas_selection_bar.png");
  const QRect bar = canvas.view->selectionBar->geometry();
  // The buttons' labels and frames draw dark pixels inside the bar.
  int dark = 0;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
  // inclusive comparisons.
  for (int y = bar.top(); y <= bar.bottom(); ++y) {
    for (int x = bar.left(); x <= bar.right(); ++x) {
      const QColor c = image.pixelColor(QPointF(x * ratio, y * ratio).toPoint());
      // Black text sums to 0 and white to 765; anything under 300 counts as dark. A blank bar
      // would leave the count near zero.
      dark += c.red() + c.green() + c.blue() < 300 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 20);
  // The selected word is tinted blue.
  const QPointF word = containerPoint(canvas, 0, {80, 703});
  // The point may fall on a dark letter stroke where the tint does not show, so its surroundings
  // are searched as well.
  EXPECT_TRUE(anyNear(image, ratio, word, 3, [](QColor c) { return c.blue() > c.red() + 20; }));
}

TEST(Screenshot, PageSheet) {
  testing::TempDir dir;
  CanvasPage page;
  page.rotate = 180;
  page.lines = {"Candidate text"};
  const std::filesystem::path file = testing::writeCanvasDocument(dir, "sheet.pdf", {page});
  PDFJumpSheet sheet(JumpTarget(file, 0, Rect{70, 690, 100, 25}));
  // The sheet has to be shown before waiting, as the wait is for the pages visible in its view.
  sheet.show();
  PageView* view = sheet.pageView();
  ASSERT_TRUE(testing::waitUntil([&] { return view->visiblePagesReady(); }));
  testing::processEvents();
  const double ratio = sheet.devicePixelRatioF();
  const QImage image = shoot(&sheet, "page_sheet.png");
  // At 180 degrees the box's left edge in the view is its right edge on the page, x = 170. Mapping
  // the whole rectangle takes care of this, so the check below can use minX at any rotation.
  const Rect box = PageMapping::viewRectFromPage(view->document()->pages[0], view->pageRect(0),
                                                 Rect{70, 690, 100, 25});
  const QPoint origin = view->viewport()->mapTo(&sheet, QPoint(0, 0));
  EXPECT_TRUE(anyNear(image, ratio, QPointF(box.minX() + origin.x(), box.midY() + origin.y()), 2,
                      [](QColor c) { return c.blue() > 200 && c.red() < 80; }));
  EXPECT_EQ(sheet.titleLabel()->text(), "Go to page 1");
}

}  // namespace
}  // namespace velkano
