// The side panel of the main window on a real X server (run under xvfb-run): velkano-shot
// panel writes its image, and the same shot taken here shows the focused page group tinted
// and an excluded region's text lighter than an included one's.
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "ui/panel_shot.h"
#include "ui/side_panel.h"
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
  UiHarness h;
  h.start();
  const std::filesystem::path script = panelScript(h.dir);

  const std::filesystem::path out =
      std::filesystem::path(VELKANO_SCREENSHOT_DIR) / "side-panel.png";
  std::filesystem::remove(out);
  const std::filesystem::path shot = velkanoDevPath().parent_path() / "velkano-shot";
  CommandResult run =
      runCommand(shellQuoted(shot.string()) + " panel " + shellQuoted(script.string()) + " " +
                 shellQuoted(out.string()) + " 2>&1");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_FALSE(QImage(QString::fromStdString(out.string())).isNull());

  // The same shot here, where the rows can be found.
  MainWindow* window = h.app->newWindow();
  window->resize(1180, 820);
  QImage image;
  ASSERT_EQ(PanelShot::shoot(h, *window, script, image), "");
  auto* panel = dynamic_cast<SidePanel*>(PanelShot::sidePanel(*window));
  ASSERT_NE(panel, nullptr);
  TermRow* alpha = panel->searchTerms()->termRow(StateHarness::idOf(h.state(), "Alpha"));
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(alpha->details()->isVisible());
  const QColor focused = background(image, *panel, *alpha->pageGroupRows().at(3));
  const QColor other = background(image, *panel, *alpha->pageGroupRows().at(0));
  EXPECT_LT(focused.lightness(), other.lightness());

  ASSERT_EQ(panel->regionsList()->rows().size(), 2u);
  RegionRow* included = panel->regionsList()->rows()[0];
  RegionRow* excluded = panel->regionsList()->rows()[1];
  ASSERT_FALSE(excluded->checkBox()->isChecked());
  ASSERT_TRUE(excluded->isVisible());
  EXPECT_GT(darkest(image, *panel, *excluded->shapeName()),
            darkest(image, *panel, *included->shapeName()) + 40);
}

}  // namespace
}  // namespace velkano::testing
