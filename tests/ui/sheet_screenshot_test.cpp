// velkano-shot's sheet shots on a real X server (run under xvfb-run): the program exports a
// document through a fake run handing back a fixture record and writes the window with the
// sheet the state opened; the parts it reports must be in the image and in their colours.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano::testing {
namespace {

// What one run of the program left behind. The status starts at -1, so an unfilled Shot does not
// pass for a successful run, and marks holds only the parts reported with a rectangle.
struct Shot {
  int status = -1;
  QImage image;
  std::map<std::string, QRect> marks;
  std::string output;
};

// The program is expected in the same directory as the development program.
std::filesystem::path shotProgram() {
  return velkanoDevPath().parent_path() / "velkano-shot";
}

// `pages` pages of a line of text each.
std::filesystem::path input(const TempDir& dir, const std::string& name, int pages) {
  std::vector<SimplePage> built;
  for (int i = 0; i < pages; ++i) {
    // Each page is one content stream in 12 point type starting at (72, 700). The index is raised
    // by one, so the first page reads "Page 1 text".
    built.push_back(
        SimplePage{"BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + " text) Tj ET"});
  }
  return dir.write(name, simpleDocument(built));
}

Shot shoot(const std::string& command, const std::filesystem::path& pdf, const char* record) {
  Shot shot;
  std::filesystem::path png =
      std::filesystem::path(VELKANO_SCREENSHOT_DIR) / ("velkano_shot_" + command + ".png");
  // An image from an earlier run would hide a run that writes nothing. With it removed, such a run
  // leaves a null image, which the tests check for.
  std::filesystem::remove(png);
  // The arguments go in the order command, document, record, image. The paths are quoted because
  // they pass through a shell.
  CommandResult run = runCommand(
      shellQuoted(shotProgram().string()) + " " + command + " " + shellQuoted(pdf.string()) + " " +
      shellQuoted(std::string(VELKANO_TEST_FIXTURES) + "/model/" + record) + " " +
      shellQuoted(png.string()));
  shot.status = run.exitStatus;
  shot.output = run.output;
  shot.image = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  // "<name> x y width height", or "<name> missing".
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    // "exportBanner 10 20 300 40" is stored as a rectangle at (10, 20). "exportBanner missing"
    // fails at the first number and stores nothing, so the name is absent from marks; other output
    // lines without four numbers are dropped the same way.
    if (fields >> name >> x >> y >> w >> h) {
      shot.marks[name] = QRect(x, y, w, h);
    }
  }
  return shot;
}

template <class Test>
int count(const QImage& image, const QRect& box, Test test) {
  int n = 0;
  // Clipping keeps the loop from reading pixels outside the image; a box wholly outside gives an
  // empty rectangle and a count of 0.
  QRect inside = box.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      n += test(image.pixelColor(x, y));
    }
  }
  return n;
}

bool green(const QColor& c) {
  // Strong green passes and a pale wash does not: (40, 160, 70) clears both margins, while (215,
  // 245, 220) would need a green above 275.
  return c.green() > c.red() + 60 && c.green() > c.blue() + 40;
}

TEST(ScreenshotSheetsTest, ResultsShotShowsTheGreenBadgeAndPassedPages) {
  ASSERT_TRUE(std::filesystem::exists(shotProgram()));
  TempDir dir;
  Shot shot = shoot("results", input(dir, "contract.pdf", 4), "combined.record.json");
  ASSERT_EQ(shot.status, 0) << shot.output;
  ASSERT_FALSE(shot.image.isNull());
  for (const char* name : {"outcomeBadge", "pagesPassed"}) {
    SCOPED_TRACE(name);
    // Checked before the lookup, because operator[] on the map would insert an empty rectangle for
    // a missing name.
    ASSERT_TRUE(shot.marks.contains(name)) << shot.output;
    const QRect box = shot.marks[name];
    EXPECT_TRUE(shot.image.rect().contains(box));
    EXPECT_GT(count(shot.image, box, green), 8);
  }
  // The badge is a capsule on a light green wash behind green text.
  EXPECT_GT(
      count(shot.image, shot.marks["outcomeBadge"],
            [](const QColor& c) { return c.green() > 200 && c.red() < 235 && c.red() > 150; }),
      20);
}

bool red(const QColor& c) {
  return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// Red pixels on the 2-pixel band just inside a rectangle's edge.
int redOutline(const QImage& image, const QRect& box) {
  int n = 0;
  // QRect::bottom() is the last row inside, so a box with top 10 and height 40 ends at row 49 and
  // its lower band covers rows 48 and 49. The corner pixels lie in two bands and count twice.
  for (const QRect& band : {QRect(box.left(), box.top(), box.width(), 2),
                            QRect(box.left(), box.bottom() - 1, box.width(), 2),
                            QRect(box.left(), box.top(), 2, box.height()),
                            QRect(box.right() - 1, box.top(), 2, box.height())}) {
    n += count(image, band, red);
  }
  return n;
}

TEST(ScreenshotSheetsTest, BlockedShotShowsTheRedBannerAndPanelWithBothCandidateButtons) {
  ASSERT_TRUE(std::filesystem::exists(shotProgram()));
  TempDir dir;
  Shot shot = shoot("blocked", input(dir, "scan.pdf", 2), "withheld.record.json");
  ASSERT_EQ(shot.status, 0) << shot.output;
  ASSERT_FALSE(shot.image.isNull());
  for (const char* name : {"exportBanner", "blockedPanel"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.marks.contains(name)) << shot.output;
    const QRect box = shot.marks[name];
    ASSERT_TRUE(shot.image.rect().contains(box));
    // For a box of 300 by 40 the limit is 340. A red line one pixel wide all round gives about
    // 680, so roughly half of such an outline must be found.
    EXPECT_GT(redOutline(shot.image, box), box.width() + box.height()) << "a red outline";
  }
  for (const char* name : {"previewButton", "useAreaButton"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.marks.contains(name)) << shot.output;
    EXPECT_TRUE(shot.marks["blockedPanel"].contains(shot.marks[name]));
    EXPECT_TRUE(shot.image.rect().contains(shot.marks[name]));
  }
}

TEST(ScreenshotSheetsTest, ProgramRefusesBadArguments) {
  ASSERT_TRUE(std::filesystem::exists(shotProgram()));
  TempDir dir;
  std::filesystem::path pdf = input(dir, "one.pdf", 1);
  // The record and the image path are left out here; the error text is discarded, since only the
  // status matters.
  EXPECT_EQ(runCommand(shellQuoted(shotProgram().string()) + " results " +
                       shellQuoted(pdf.string()) + " 2>/dev/null")
                .exitStatus,
            1);
  // Valid JSON that holds no record: the program must fail with the same status and, as checked at
  // the end, leave no image behind.
  std::filesystem::path junk = dir.write("junk.json", "{}");
  EXPECT_EQ(runCommand(shellQuoted(shotProgram().string()) + " results " +
                       shellQuoted(pdf.string()) + " " + shellQuoted(junk.string()) + " " +
                       shellQuoted((dir.path() / "x.png").string()) + " 2>/dev/null")
                .exitStatus,
            1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

}  // namespace
}  // namespace velkano::testing
