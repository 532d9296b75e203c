// The six situations of the main window a user meets first, on a real X server (run under
// xvfb-run): each shot saved in build/screenshots, every text in it fitting, none over
// another, the texts that matter shown whole; and velkano-shot making the same shots.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "ui/window_shots.h"

namespace velkano::testing {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

TEST(ScreenshotWindowShots, EveryShotShowsItsTextsWhole) {
  for (const std::string& kind : WindowShots::kinds()) {
    SCOPED_TRACE(kind);
    UiHarness h;
    h.start();
    WindowShot shot;
    ASSERT_EQ(WindowShots::shoot(h, kind, shot), "");
    ASSERT_FALSE(shot.image.isNull());
    std::filesystem::create_directories(VELKANO_SCREENSHOT_DIR);
    shot.image.save(
        QString::fromStdString(std::string(VELKANO_SCREENSHOT_DIR) + "/ui_shot_" + kind + ".png"));
    EXPECT_EQ(joined(shot.findings), "");
  }
}

TEST(ScreenshotWindowShots, VelkanoShotSavesAShotAndReportsNoFinding) {
  const std::filesystem::path shot = velkanoDevPath().parent_path() / "velkano-shot";
  if (!std::filesystem::exists(shot)) {
    GTEST_SKIP() << "velkano-shot not built";
  }
  const std::filesystem::path out =
      std::filesystem::path(VELKANO_SCREENSHOT_DIR) / "velkano_shot_progress.png";
  std::filesystem::remove(out);
  CommandResult result = runCommand(shellQuoted(shot.string()) + " window progress " +
                                    shellQuoted(out.string()) + " 2>&1");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(out));
  CommandResult unknown =
      runCommand(shellQuoted(shot.string()) + " window nothing " + shellQuoted(out.string()));
  EXPECT_NE(unknown.exitStatus, 0);
}

}  // namespace
}  // namespace velkano::testing
