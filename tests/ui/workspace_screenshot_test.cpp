// The working area on a real X server (run under xvfb-run): the rendered page on the canvas,
// the 330-wide side panel, a preview and the help popover.
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/screenshot_checks.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

// The rendered page shows in the canvas box: mostly white paper with dark text on it.
void expectRenderedPage(const MainWindow& window, const QImage& image) {
  const QRect box = placed(*window.findChild<QWidget*>("canvasBox"), window, image);
  // The two thresholds leave the grays between 90 and 245 uncounted, so blurred glyph edges count
  // as neither paper nor text.
  int white = 0;
  int dark = 0;
  // QRect's bottom() and right() are the last pixels inside the box, hence the <= in both loops.
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const int gray = qGray(image.pixel(x, y));
      white += gray > 245;
      dark += gray < 90;
    }
  }
  const int area = box.width() * box.height();
  EXPECT_GT(white, area / 4) << "the page's paper";
  EXPECT_GT(dark, 40) << "the page's text";
}

void expectPanelWidth(const MainWindow& window, const QImage& image) {
  const QWidget* panel = window.findChild<QWidget*>("sidePanel");
  // A fatal assertion leaves only this helper, not the test that called it, but it does keep the
  // null pointer from being used below.
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 330);
  const QRect box = placed(*panel, window, image);
  // The image is measured in device pixels: at a ratio of 2 the 330 wide panel must cover 660 of
  // them.
  EXPECT_EQ(box.width(), static_cast<int>(330 * image.devicePixelRatio()));
  EXPECT_TRUE(image.rect().contains(box));
}

// The shared starting point of these tests: a one-page document with a search term and a drawn
// region, so that a preview has both kinds of content. The harness member is built first and its
// fake runs are then replaced.
struct ShotDocument {
  WorkspaceHarness h;

  ShotDocument() {
    // The real pipeline makes the preview.
    h.state().runners = PlanRunners::inWorker(exportWorkerPath());
    h.window->resize(1100, 720);
    // gtest's ASSERT macros cannot be used in a constructor, so a failed opening is only recorded
    // here and the tests check pagesReady() themselves.
    EXPECT_TRUE(h.open(h.document(
        {{"Invoice 2041 for Smith", "Account 4471", "Payment due within 30 days", "Thank you"}})));
    h.state().addTerm("Smith");
    h.store().add({RegionSelection::rectangle(0, {0.11, 0.12}, {0.3, 0.16}, {}, true, false)});
    UiHarness::settle();
  }
  bool pagesReady() {
    return settleUntil([this] { return h.pageView().visiblePagesReady(); });
  }
};

TEST(ScreenshotWorkspaceTest, TheWorkingAreaWithItsPageAndPanel) {
  ShotDocument d;
  ASSERT_TRUE(d.pagesReady());
  QImage image = shoot(*d.h.window, "ui_workspace");
  // These are Qt object names. Renaming a widget in the interface code breaks the lookup here.
  for (const char* name : {"canvasBox", "workspaceToolbar", "sidePanel", "panelHeader", "exportBar",
                           "resizeHandle", "pageLabel"}) {
    expectInked(*d.h.window, image, name);
  }
  expectPanelWidth(*d.h.window, image);
  expectRenderedPage(*d.h.window, image);
}

TEST(ScreenshotWorkspaceTest, APreview) {
  ShotDocument d;
  d.h.state().generatePreview();
  UiHarness::settle();
  // The runner holds the preview's job until it is released, so the wait below could not end
  // without this call.
  ASSERT_TRUE(d.h.ui.runner.releaseOne());
  ASSERT_TRUE(settleUntil([&] { return d.h.state().regionPreviewURL().has_value(); }))
      << d.h.state().status();
  // A preview URL does not yet mean that the canvas has the new document's pages ready, so they
  // are waited for before the picture is taken.
  ASSERT_TRUE(d.pagesReady());
  QImage image = shoot(*d.h.window, "ui_workspace_preview");
  for (const char* name : {"canvasBox", "previewLabel", "progressBlock", "exportBar"}) {
    expectInked(*d.h.window, image, name);
  }
  EXPECT_EQ(d.h.panel().exportBar()->previewButton()->text(), "Exit preview");
  expectPanelWidth(*d.h.window, image);
  expectRenderedPage(*d.h.window, image);
}

TEST(ScreenshotWorkspaceTest, TheHelpPopover) {
  ShotDocument d;
  ASSERT_TRUE(d.pagesReady());
  // The popover is opened by a real click, so the button's wiring is covered along with the
  // drawing.
  QTest::mouseClick(d.h.panel().helpButton(), Qt::LeftButton);
  UiHarness::settle();
  PanelHelpPopover* popover = d.h.panel().helpPopover();
  ASSERT_TRUE(popover && popover->isVisible());
  QImage image = shoot(*d.h.window, "ui_workspace_help_window");
  // The popup is a window of its own: drawn into the window's image where it sits.
  const QPoint offset = popover->mapToGlobal(QPoint(0, 0)) - d.h.window->mapToGlobal(QPoint(0, 0));
  const QImage popup = popover->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double scale = image.devicePixelRatio();
  const QRect popupBox(QPoint(int(offset.x() * scale), int(offset.y() * scale)), popup.size());
  {
    // The inner block ends the painter before the image is saved; a paint device should not be
    // read while a painter is still active on it.
    QPainter painter(&image);
    painter.drawImage(popupBox.topLeft(), popup);
  }
  image.save(
      QString::fromStdString(std::string(VELKANO_SCREENSHOT_DIR) + "/ui_workspace_help.png"));
  EXPECT_EQ(popover->width(), 320);
  const QWidget* button = d.h.panel().helpButton();
  // Both sides are in the window's coordinates: the popover's top edge must not lie above the
  // button's bottom edge.
  EXPECT_GE(offset.y(), button->mapTo(d.h.window, QPoint(0, button->height())).y());
  // The popover's own grab is counted, not the combined picture, so dark pixels of the window
  // behind it cannot make the check pass.
  int dark = 0;
  for (int y = 0; y < popup.height(); ++y) {
    for (int x = 0; x < popup.width(); ++x) {
      dark += qGray(popup.pixel(x, y)) < 110;
    }
  }
  EXPECT_GT(dark, 100) << "the popover's texts";
  expectPanelWidth(*d.h.window, image);
}

}  // namespace
}  // namespace velkano::testing
