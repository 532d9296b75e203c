// The side panel on a real X server (run under xvfb-run): the panel shot shows the focused
// page group tinted and an excluded region's text lighter than an included one's.
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "ui/panel_shot.h"
#include "ui/side_panel_host.h"

namespace velkano::testing {
namespace {

// The lightness (0 to 255) of the darkest pixel in a widget's rectangle of the panel image.
int darkest(const QImage& image, const QWidget& panel, const QWidget& widget) {
  const double scale = image.devicePixelRatio();
  const QPoint at = widget.mapTo(&panel, QPoint(0, 0));
  int lightness = 255;
  for (int y = 0; y < widget.height(); ++y) {
    for (int x = 0; x < widget.width(); ++x) {
      QColor c = image.pixelColor(int((at.x() + x) * scale), int((at.y() + y) * scale));
      lightness = std::min(lightness, c.lightness());
    }
  }
  return lightness;
}

// The colour of a row's background near its right end (where no control is drawn).
QColor background(const QImage& image, const QWidget& panel, const QWidget& row) {
  const double scale = image.devicePixelRatio();
  const QPoint at = row.mapTo(&panel, QPoint(row.width() - 4, row.height() / 2));
  return image.pixelColor(int(at.x() * scale), int(at.y() * scale));
}

std::filesystem::path panelScript(const TempDir& dir) {
  const std::filesystem::path pdf = alphaDocument(dir);
  std::ofstream script(dir.path() / "panel.script");
  script << "open " << pdf.string() << "\n"
         << "add-term Alpha\n"
         << "region 0 0.1,0.1,0.3,0.1\n"
         << "region 2 0.2,0.5,0.3,0.1\n"
         << "include 2 off\n"
         << "focus Alpha 3\n";
  return dir.path() / "panel.script";
}

TEST(ScreenshotSidePanel, FocusedGroupTintedAndExcludedRegionLighter) {
  SidePanelHost host;
  const std::filesystem::path script = panelScript(host.h.dir);

  QImage image;
  host.window.resize(360, 1000);
  ASSERT_EQ(PanelShot::shoot(host.h, host.window, script, image), "");
  image.save(QString::fromStdString(
      (std::filesystem::path(VELKANO_SCREENSHOT_DIR) / "side-panel-sections.png").string()));
  QWidget& panel = *PanelShot::sidePanel(host.window);
  TermRow* alpha = host.terms->termRow(StateHarness::idOf(host.state, "Alpha"));
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(alpha->details()->isVisible());
  const QColor focused = background(image, panel, *alpha->pageGroupRows().at(3));
  const QColor other = background(image, panel, *alpha->pageGroupRows().at(0));
  EXPECT_LT(focused.lightness(), other.lightness());

  ASSERT_EQ(host.regions->rows().size(), 2u);
  RegionRow* included = host.regions->rows()[0];
  RegionRow* excluded = host.regions->rows()[1];
  ASSERT_FALSE(excluded->checkBox()->isChecked());
  EXPECT_GT(darkest(image, panel, *excluded->shapeName()),
            darkest(image, panel, *included->shapeName()) + 40);
}

}  // namespace
}  // namespace velkano::testing
