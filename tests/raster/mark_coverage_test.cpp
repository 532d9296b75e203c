// The coverage rule on drawn pixels: a glyph covered by each style's mark, half covered,
// left beside a bar of its own colour, removed from a textured page, a large region hiding a
// word, and the pixels a rule must leave alone (anti-aliased borders, a neighbour's ink).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/mark_coverage.h"

namespace velkano {
namespace {

using Colour = MarkCoverage::Colour;

constexpr int kWidth = 80;
constexpr int kHeight = 60;

RgbaCanvas white() {
  RgbaCanvas canvas;
  canvas.reset(kWidth, kHeight);
  return canvas;
}

// Paints columns [x0, x1) of rows [y0, y1), rows counted from the top.
void paint(RgbaCanvas& canvas, int x0, int y0, int x1, int y1, std::uint8_t value) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = canvas.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
      p[0] = p[1] = p[2] = value;
    }
  }
}

// A checkerboard of two grays: an image under the text.
void texture(RgbaCanvas& canvas) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = canvas.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
      p[0] = p[1] = p[2] = ((x / 3 + y / 3) % 2 == 0) ? 150 : 210;
    }
  }
}

// An "H" in black: stems at columns 24-27 and 40-43, a crossbar, rows 18 to 42; its box is
// columns 20 to 48, rows 14 to 46.
void glyph(RgbaCanvas& canvas) {
  paint(canvas, 24, 18, 28, 42, 0);
  paint(canvas, 40, 18, 44, 42, 0);
  paint(canvas, 28, 28, 40, 32, 0);
}

const std::vector<Point> kBox{{20, 14}, {48, 14}, {48, 46}, {20, 46}};

const Colour kWhite = MarkCoverage::gray(1);
const Colour kBlack = MarkCoverage::gray(0);
const Colour kOutline = MarkCoverage::gray(0.5);

struct Scene {
  RgbaCanvas input = white();
  RgbaCanvas output = white();
  RgbaCanvas background = white();
  bool removed = false;  // judged with the background: glyphs removed from the page
};

MarkCoverage::Verdict judge(const Scene& scene,
                            const std::vector<Colour>& colours,
                            const std::vector<Point>& shape = kBox,
                            const std::vector<std::vector<Point>>& holes = {}) {
  return MarkCoverage::judge(
      {scene.input, scene.output, scene.removed ? &scene.background : nullptr}, shape, colours,
      holes);
}

struct CoverageCase {
  std::string name;
  std::vector<Colour> colours;
  bool removed;
  void (*draw)(Scene&);  // input, output and background beyond a white page
  bool covered;
};

std::vector<CoverageCase> coverageCases() {
  return {
      // Painted over, as the Strict rasterizer does.
      {"WhiteOverTheBox",
       {kWhite},
       false,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 19, 13, 49, 47, 255);
       },
       true},
      {"WhiteOverTheLowerHalf",
       {kWhite},
       false,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 19, 30, 49, 47, 255);
       },
       false},
      {"BarOverTheBox",
       {kBlack},
       false,
       [](Scene& s) {
         glyph(s.input);
         paint(s.output, 19, 13, 49, 47, 0);
       },
       true},
      {"BarOverTheLowerHalf",
       {kBlack},
       false,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 19, 30, 49, 47, 0);
       },
       false},
      {"BarAHalfLineHigh",
       {kBlack},
       false,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 19, 0, 49, 30, 0);
       },
       false},
      {"OutlinedBlank",
       {kWhite, kOutline},
       false,
       [](Scene& s) {
         glyph(s.input);
         paint(s.output, 19, 13, 49, 47, 128);
         paint(s.output, 20, 14, 48, 46, 255);
         // An anti-aliased neighbour outline crossing the box.
         paint(s.output, 33, 14, 34, 46, 190);
       },
       true},
      {"OutlineOverAGlyphLeft",
       {kWhite, kOutline},
       false,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 19, 13, 49, 14, 128);
       },
       false},
      // Glyphs removed from the content, as the Precision pass does.
      {"RemovedFromTheContent", {}, true, [](Scene& s) { glyph(s.input); }, true},
      {"RemovedWithABar",
       {kBlack},
       true,
       [](Scene& s) {
         glyph(s.input);
         paint(s.output, 22, 16, 46, 44, 0);
       },
       true},
      {"BarFlushWithTheGlyph",
       {kBlack},
       true,
       [](Scene& s) {
         glyph(s.input);
         paint(s.output, 24, 18, 44, 42, 0);
       },
       true},
      {"LeftBesideABarOfItsColour",
       {kBlack},
       true,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 50, 14, 78, 46, 0);
       },
       false},
      {"HalfUnderABarOfItsColour",
       {kBlack},
       true,
       [](Scene& s) {
         glyph(s.input);
         glyph(s.output);
         paint(s.output, 22, 30, 46, 44, 0);
       },
       false},
      {"RemovedFromATexturedPage",
       {},
       true,
       [](Scene& s) {
         texture(s.input);
         texture(s.output);
         texture(s.background);
         glyph(s.input);
       },
       true},
      {"LeftOnATexturedPage",
       {},
       true,
       [](Scene& s) {
         texture(s.input);
         texture(s.output);
         texture(s.background);
         glyph(s.input);
         glyph(s.output);
       },
       false},
      {"NeighbourReachingIn",
       {},
       true,
       [](Scene& s) {
         glyph(s.input);
         // Three pixels of the next glyph inside the box, not a hit: they stay.
         paint(s.input, 46, 30, 47, 33, 0);
         paint(s.output, 46, 30, 47, 33, 0);
       },
       true},
  };
}

class Coverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, JudgesTheGlyph) {
  const CoverageCase& c = GetParam();
  Scene scene;
  scene.removed = c.removed;
  c.draw(scene);
  const MarkCoverage::Verdict verdict = judge(scene, c.colours);
  EXPECT_GT(verdict.pixels, 500);
  EXPECT_GT(verdict.edges, 0);
  EXPECT_EQ(verdict.covered(), c.covered)
      << "ink " << verdict.ink << " uncovered " << verdict.uncovered << " edges " << verdict.edges
      << " left " << verdict.edgesLeft;
}

INSTANTIATE_TEST_SUITE_P(Marks,
                         Coverage,
                         ::testing::ValuesIn(coverageCases()),
                         [](const auto& info) { return info.param.name; });

TEST(MarkCoverage, AHalfCoveredGlyphLeavesAboutHalf) {
  Scene scene;
  glyph(scene.input);
  glyph(scene.output);
  paint(scene.output, 19, 30, 49, 47, 255);
  const MarkCoverage::Verdict verdict = judge(scene, {kWhite});
  EXPECT_GT(verdict.uncovered, verdict.ink / 3);
  EXPECT_LT(verdict.uncovered, 2 * verdict.ink / 3);
}

TEST(MarkCoverage, ALargeRegionCannotHideAGlyphInItsShare) {
  // The whole window is one region painted white but for the glyph: a twentieth of the
  // region's ink.
  Scene scene;
  texture(scene.input);
  glyph(scene.input);
  paint(scene.output, 0, 0, kWidth, kHeight, 255);
  paint(scene.output, 24, 18, 28, 42, 0);
  const std::vector<Point> region{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
  const MarkCoverage::Verdict verdict = judge(scene, {kWhite}, region);
  EXPECT_LT(verdict.uncovered, verdict.ink / 20);
  EXPECT_FALSE(verdict.covered());
}

TEST(MarkCoverage, HolesAreLeftToTheirShapes) {
  // A region painted white with a bar over its glyph that ends flush with the glyph's stems:
  // the bar's border is the glyph box's to judge, not the region's.
  Scene scene;
  glyph(scene.input);
  paint(scene.output, 24, 18, 44, 42, 0);
  const std::vector<Point> region{{2, 2}, {78, 2}, {78, 58}, {2, 58}};
  const std::vector<Point> box{{24, 18}, {44, 18}, {44, 42}, {24, 42}};
  EXPECT_FALSE(judge(scene, {kWhite}, region).covered());
  EXPECT_TRUE(judge(scene, {kWhite}, region, {box}).covered());
  EXPECT_TRUE(judge(scene, {kBlack}, box).covered());
}

TEST(MarkCoverage, ANarrowGlyphKeepsPixelsToJudge) {
  // A stem two and a half pixels wide, left where a bar should be.
  Scene scene;
  paint(scene.input, 30, 10, 32, 40, 0);
  paint(scene.output, 30, 10, 32, 40, 0);
  const std::vector<Point> stem{{29.8, 9.8}, {32.3, 9.8}, {32.3, 40.2}, {29.8, 40.2}};
  const MarkCoverage::Verdict verdict = judge(scene, {kWhite}, stem);
  EXPECT_GT(verdict.pixels, 0);
  EXPECT_FALSE(verdict.covered());
}

TEST(MarkCoverage, NonConvexAndWindingShapesJudgeOnlyTheirInside) {
  // An L over the window's left and bottom parts, painted white; the glyph stands in the
  // notch, outside the L, and is no business of the shape's.
  Scene scene;
  glyph(scene.input);
  glyph(scene.output);
  paint(scene.output, 0, 0, 18, kHeight, 255);
  paint(scene.output, 0, 48, kWidth, kHeight, 255);
  const std::vector<Point> ell{{0, 0}, {18, 0}, {18, 48}, {80, 48}, {80, 60}, {0, 60}};
  const MarkCoverage::Verdict outside = judge(scene, {kWhite}, ell);
  EXPECT_GT(outside.pixels, 1000);
  EXPECT_TRUE(outside.covered());
  // The same L reaching over the glyph's left stem covers too little of it.
  const std::vector<Point> reaching{{0, 0}, {30, 0}, {30, 48}, {80, 48}, {80, 60}, {0, 60}};
  EXPECT_FALSE(judge(scene, {kWhite}, reaching).covered());
  // A five-pointed star drawn in one stroke turns the same way at every corner yet is no
  // convex shape: it is judged by the winding rule, and the glyph left under it is seen.
  const std::vector<Point> star{{34, 2}, {46, 58}, {6, 20}, {62, 20}, {22, 58}};
  EXPECT_FALSE(judge(scene, {kWhite}, star).covered());
}

TEST(MarkCoverage, SlantedShapesJudgeEveryPixelAtLeastTheMarginInside) {
  // Convex shapes whose edges are not along the pixels: each row's judged run begins and ends
  // at a different column. Counted here pixel by pixel from the edges' distances (the margin
  // is one pixel for shapes this size), away from ties.
  const std::vector<std::vector<Point>> shapes{
      {{10.3, 5.2}, {70.6, 20.9}, {25.1, 55.7}},                 // a triangle
      {{40.2, 3.1}, {75.4, 28.3}, {41.7, 56.9}, {6.9, 30.4}},    // a square turned 40 degrees
      {{5.15, 50.35}, {74.8, 8.2}, {76.9, 12.45}, {7.3, 54.6}},  // a thin slanted bar
  };
  Scene scene;
  for (const std::vector<Point>& shape : shapes) {
    double area = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const Point& p = shape[i];
      const Point& q = shape[(i + 1) % shape.size()];
      area += p.x * q.y - q.x * p.y;
    }
    std::int64_t expected = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool judged = true;
        for (std::size_t i = 0; i < shape.size() && judged; ++i) {
          const Point& p = shape[i];
          const Point& q = shape[(i + 1) % shape.size()];
          const double cross = (q.x - p.x) * (y + 0.5 - p.y) - (q.y - p.y) * (x + 0.5 - p.x);
          const double inside = (area > 0 ? cross : -cross) / std::hypot(q.x - p.x, q.y - p.y);
          judged = inside >= 1;
        }
        expected += judged ? 1 : 0;
      }
    }
    ASSERT_GT(expected, 20);
    EXPECT_EQ(judge(scene, {kWhite}, shape).pixels, expected);
  }
}

TEST(MarkCoverage, WindowsOfAnotherSizeJudgeNothing) {
  Scene scene;
  glyph(scene.input);
  RgbaCanvas other;
  other.reset(kWidth + 1, kHeight);
  const MarkCoverage::Verdict verdict = MarkCoverage::judge({scene.input, other}, kBox, {});
  EXPECT_EQ(verdict, MarkCoverage::Verdict{});
  // A shape with fewer than three corners, or off the windows, judges nothing either.
  EXPECT_EQ(judge(scene, {kWhite}, {{1, 1}, {5, 5}}).pixels, 0);
  EXPECT_EQ(judge(scene, {kWhite}, {{100, 100}, {120, 100}, {120, 120}}).pixels, 0);
}

}  // namespace
}  // namespace velkano
