// The pixel check's look just beside each box, on painted rasters at scale 2: ink of the
// input that runs on past a box without a gap and stays as it was in the output makes the
// check "uncertain" with ink_beside_box, proposing the box widened over that ink.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "raster/pixel_guard.h"
#include "raster/synthetic_raster.h"

namespace velkano {
namespace {

using testing::paintRect;
using testing::whiteRaster;

constexpr double kScale = 2.0;
const Rect kPage{0, 0, 612, 792};
// A line 10 pt high: a gap is 2.5 pt, the band beside each end 10 pt.
const Rect kBox{100, 500, 20, 10};
// A word whose last letter (119.5 to 123) runs past the box, then the next word after 3 pt.
const std::vector<Rect> kWord{Rect{100, 500, 18, 10}, Rect{119.5, 501, 3.5, 8}};
const Rect kNextWord{126, 500, 14, 10};

struct Paint {
  Rect rect;
  std::uint8_t level = 0;
};

PixelGuard::Raster painted(const std::vector<Paint>& paints) {
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  for (const Paint& p : paints) {
    paintRect(r, p.rect, kScale, p.level);
  }
  return r;
}

std::vector<Paint> black(const std::vector<Rect>& rects) {
  std::vector<Paint> paints;
  for (const Rect& r : rects) {
    paints.push_back(Paint{r, 0});
  }
  return paints;
}

std::vector<Paint> with(std::vector<Paint> paints, const std::vector<Paint>& more) {
  paints.insert(paints.end(), more.begin(), more.end());
  return paints;
}

const std::vector<Paint> kInput = with(black(kWord), black({kNextWord}));
// Strict's white fill of a box (grown 1 pt) and its bar (the box itself).
Paint whiteOver(const Rect& box) {
  return Paint{box.insetBy(-1, -1), 255};
}

struct BesideCase {
  const char* name;
  std::vector<Rect> boxes;
  std::vector<RunLine> lines;
  std::vector<Paint> input;
  std::vector<Paint> output;
  TextRedactionStyle style;
  const char* detail;
  std::optional<Rect> candidate;
};

TEST(PixelGuardBeside, OutcomeTable) {
  const Rect widened = Rect::fromEdges(99.5, 500, 123.5, 510);
  const Rect up{100, 500, 10, 20};
  const BesideCase cases[] = {
      {"the last letter left beside a whitened box",
       {kBox},
       {},
       kInput,
       with(kInput, {whiteOver(kBox)}),
       TextRedactionStyle::remove,
       "ink_beside_box",
       widened},
      {"the last letter left beside a bar",
       {kBox},
       {},
       kInput,
       with(kInput, {Paint{kBox, 0}}),
       TextRedactionStyle::blackBar,
       "ink_beside_box",
       widened},
      {"the box widened to the printed word and whitened",
       {widened},
       {},
       kInput,
       with(kInput, {whiteOver(widened)}),
       TextRedactionStyle::remove,
       "ink_pixels_changed",
       std::nullopt},
      {"the next word after a gap of a quarter line height is another word",
       {kBox},
       {},
       black({Rect{100, 500, 20, 10}, Rect{122.5, 500, 10, 10}}),
       with(black({Rect{100, 500, 20, 10}, Rect{122.5, 500, 10, 10}}), {whiteOver(kBox)}),
       TextRedactionStyle::remove,
       "ink_pixels_changed",
       std::nullopt},
      {"ink beside the box under a bar of the next box of the plan",
       {kBox, Rect{120, 500, 4, 10}},
       {},
       kInput,
       with(kInput, {Paint{kBox, 0}, Paint{Rect{120, 500, 4, 10}, 0}}),
       TextRedactionStyle::blackBar,
       "ink_pixels_changed",
       std::nullopt},
      {"a bar drawn wider than its box covers the ink beside it",
       {kBox},
       {},
       kInput,
       with(kInput, {Paint{Rect{99, 499, 25, 12}, 0}}),
       TextRedactionStyle::blackBar,
       "ink_pixels_changed",
       std::nullopt},
      {"a rule along the whole line: blocked, and no widened box can hold it",
       {kBox},
       {},
       with(black(kWord), black({Rect{0, 501, 612, 1}})),
       with(with(black(kWord), black({Rect{0, 501, 612, 1}})), {whiteOver(kBox)}),
       TextRedactionStyle::remove,
       "ink_beside_box",
       std::nullopt},
      {"a word up to the page edge in a box up to the edge",
       {Rect{590, 500, 22, 10}},
       {},
       black({Rect{590, 500, 22, 10}}),
       {Paint{Rect{590, 500, 22, 10}, 0}, whiteOver(Rect{590, 500, 22, 10})},
       TextRedactionStyle::remove,
       "ink_pixels_changed",
       std::nullopt},
      {"a line running up the page: the ink past its upper end",
       {up},
       {RunLine{LineAxis::vertical, 0}},
       black({Rect{101, 500, 8, 23}}),
       {Paint{Rect{101, 500, 8, 23}, 0}, whiteOver(up)},
       TextRedactionStyle::remove,
       "ink_beside_box",
       Rect::fromEdges(100, 499.5, 110, 523.5)},
      {"a line running up the page: the ink past its side is another line",
       {up},
       {RunLine{LineAxis::vertical, 0}},
       black({Rect{100, 500, 10, 20}, Rect{111.5, 500, 3, 20}}),
       {Paint{Rect{100, 500, 10, 20}, 0}, Paint{Rect{111.5, 500, 3, 20}, 0}, whiteOver(up)},
       TextRedactionStyle::remove,
       "ink_pixels_changed",
       std::nullopt},
  };
  for (const BesideCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OCRPixelPlan plan{2, c.boxes, true, true, c.lines};
    const PixelCheck check = PixelGuard::comparePlan(plan, painted(c.input), painted(c.output),
                                                     c.style, nullptr, kScale);
    EXPECT_EQ(check.detail, c.detail);
    EXPECT_EQ(check.isUncertain(), std::string(c.detail) != "ink_pixels_changed");
    EXPECT_EQ(check.candidate, c.candidate);
    EXPECT_EQ(check.boxSource, PixelBoxSource::textLayer);
  }
}

TEST(PixelGuardBeside, FailuresInsideTheBoxComeFirst) {
  // Ink left inside the box and beside it: the box's own failure is the one reported.
  const PixelGuard::Raster input = painted(kInput);
  const PixelCheck check =
      PixelGuard::comparePlan(OCRPixelPlan{0, {kBox}, true, true}, input, input,
                              TextRedactionStyle::remove, nullptr, kScale);
  EXPECT_EQ(check.detail, "ink_remains");
  EXPECT_FALSE(check.candidate);
}

TEST(PixelGuardBeside, ShareOfTheBandLeft) {
  const PixelGuard::Raster input = painted(kInput);
  const PixelGuard::Raster output = painted(with(kInput, {whiteOver(kBox)}));
  // Left: the letter's columns 121 to 123 (4 pixels) on its 16 rows, of a band of 20 x 20.
  EXPECT_DOUBLE_EQ(PixelGuard::inkBesideBox(kBox, RunLine{}, input, output, {kBox}, kScale),
                   64.0 / 400.0);
  // The same pixels under another box of the plan are that box's to check.
  EXPECT_DOUBLE_EQ(PixelGuard::inkBesideBox(kBox, RunLine{}, input, output,
                                            {kBox, Rect{120, 500, 4, 10}}, kScale),
                   0);
  // Rasters of different sizes cannot be compared here.
  EXPECT_DOUBLE_EQ(
      PixelGuard::inkBesideBox(kBox, RunLine{}, input, whiteRaster(Rect{0, 0, 612, 800}, kScale),
                               {kBox}, kScale),
      0);
}

TEST(PixelGuardBeside, InkBesideABoxOutsideTheUsersRegionsIsTheRegionsFault) {
  const PixelGuard::Raster input = painted(kInput);
  const PixelGuard::Raster output = painted(with(kInput, {whiteOver(kBox)}));
  const std::vector<Rect> elsewhere{Rect{300, 300, 50, 50}};
  const std::vector<Rect> around{kBox.insetBy(-0.2, -0.2)};
  const OCRPixelPlan plan{0, {kBox}, true, true};
  EXPECT_EQ(
      PixelGuard::comparePlan(plan, input, output, TextRedactionStyle::remove, &elsewhere, kScale)
          .boxSource,
      PixelBoxSource::userRegion);
  EXPECT_EQ(
      PixelGuard::comparePlan(plan, input, output, TextRedactionStyle::remove, &around, kScale)
          .boxSource,
      PixelBoxSource::textLayer);
}

}  // namespace
}  // namespace velkano
