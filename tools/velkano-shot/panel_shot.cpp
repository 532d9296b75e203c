// velkano-shot panel SCRIPT OUT.png: runs a velkano-dev state script on the main window's
// application state (on the test doubles), expands every matched term and saves the side
// panel. Run under xvfb-run -a.

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "shot_command.h"
#include "ui/panel_shot.h"

namespace velkano::shot {

namespace {

int runPanel(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return fail("usage: panel SCRIPT OUT.png");
  }
  const std::filesystem::path out = args[1];
  testing::UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  window->resize(1180, 820);
  QImage image;
  if (std::string error = testing::PanelShot::shoot(h, *window, args[0], image); !error.empty()) {
    return fail(error);
  }
  std::error_code ignored;
  if (out.has_parent_path()) {
    std::filesystem::create_directories(out.parent_path(), ignored);
  }
  if (!image.save(QString::fromStdString(out.string()), "PNG")) {
    return fail("cannot write " + out.string());
  }
  return 0;
}

const ShotCommand panelCommand{
    "panel", "SCRIPT OUT.png",
    "runs a velkano-dev state script on the window's state, expands every matched term and "
    "saves the side panel as PNG",
    runPanel};

}  // namespace

}  // namespace velkano::shot
