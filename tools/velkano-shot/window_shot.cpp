// velkano-shot window KIND OUT.png: the main window in one of six situations (empty, scanned,
// alert, refused, progress, form), made on the state's doubles with built documents, saved as
// PNG. Prints one "finding: ..." line for each text that does not fit, overlaps another or is
// not shown in full (and each failed check of the shot) and then exits 3; exits 0 when there
// is none. Run under xvfb-run -a.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "shot_command.h"
#include "ui/window_shots.h"

namespace velkano::shot {

namespace {

int runWindow(const std::vector<std::string>& args) {
  std::string kinds;
  for (const std::string& kind : testing::WindowShots::kinds()) {
    kinds += (kinds.empty() ? "" : "|") + kind;
  }
  if (args.size() != 2) {
    return fail("usage: window " + kinds + " OUT.png");
  }
  const std::filesystem::path out = args[1];
  testing::UiHarness h;
  h.start();
  testing::WindowShot shot;
  if (std::string error = testing::WindowShots::shoot(h, args[0], shot); !error.empty()) {
    return fail(error);
  }
  std::error_code ignored;
  if (out.has_parent_path()) {
    std::filesystem::create_directories(out.parent_path(), ignored);
  }
  if (!shot.image.save(QString::fromStdString(out.string()), "PNG")) {
    return fail("cannot write " + out.string());
  }
  for (const std::string& finding : shot.findings) {
    std::cout << "finding: " << finding << '\n';
  }
  return shot.findings.empty() ? 0 : 3;
}

const ShotCommand windowCommand{
    "window", "empty|scanned|alert|refused|progress|form OUT.png",
    "the main window in one situation, with every text checked for fitting whole; prints what "
    "does not and exits 3 then",
    runWindow};

}  // namespace

}  // namespace velkano::shot
