// The glyphs of a term's occurrences and their line quadrilaterals, upright and turned.

#include "precision/hit_glyphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velkano {
namespace {

// Characters of `text` along a baseline from `origin` in direction `angle` (radians), each
// `advance` long, with a band from `descent` to `ascent` across it.
std::vector<PDFCharBox> line(const std::string& text,
                             Point origin,
                             double angle,
                             double advance = 6,
                             double ascent = 9,
                             double descent = -2) {
  const double c = std::cos(angle), s = std::sin(angle);
  const AffineTransform m{c, s, -s, c, origin.x, origin.y};
  std::vector<PDFCharBox> boxes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const double x = advance * static_cast<double>(i);
    PDFCharBox box;
    box.text = std::string(1, text[i]);
    box.ink = Quad{{m.apply({x, descent}), m.apply({x + advance, descent}),
                    m.apply({x + advance, ascent}), m.apply({x, ascent})}};
    box.box = box.ink.bounds();
    box.baselineY = m.apply({x, 0}).y;
    box.fontSize = 10;
    boxes.push_back(box);
  }
  return boxes;
}

std::vector<PDFCharBox> joined(std::vector<PDFCharBox> a, const std::vector<PDFCharBox>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HitGlyphsTest, OneQuadrilateralPerLineAlongTheBaseline) {
  for (double degrees : {0.0, 90.0, 180.0, 270.0, 30.0, -45.0}) {
    const double angle = degrees * M_PI / 180;
    const std::vector<PDFCharBox> page = line("xx SECRET yy", Point{200, 300}, angle);
    const std::vector<HitGlyphs> hits = HitGlyphs::find({"SECRET"}, page);
    ASSERT_EQ(hits.size(), 1u) << degrees;
    EXPECT_EQ(hits[0].term, 0u);
    ASSERT_EQ(hits[0].glyphs.size(), 6u) << degrees;
    ASSERT_EQ(hits[0].lines.size(), 1u) << degrees;
    const Quad& q = hits[0].lines[0];
    // 36 long along the baseline, 11 across it, starting where "S" starts.
    EXPECT_NEAR(std::hypot(q.p[1].x - q.p[0].x, q.p[1].y - q.p[0].y), 36, 1e-6) << degrees;
    EXPECT_NEAR(std::hypot(q.p[3].x - q.p[0].x, q.p[3].y - q.p[0].y), 11, 1e-6) << degrees;
    EXPECT_NEAR(std::abs(q.doubleArea()) / 2, 36 * 11, 1e-6) << degrees;
    for (const Quad& glyph : hits[0].glyphs) {
      for (const Point& corner : glyph.p) {
        EXPECT_TRUE(q.outset(1e-6).contains(corner)) << degrees;
      }
    }
    // Nothing of the neighbours: the last "x" and the first "y" lie outside.
    const Rect before = page[1].ink.bounds();
    const Rect after = page[10].ink.bounds();
    EXPECT_FALSE(q.contains(Point{before.midX(), before.midY()})) << degrees;
    EXPECT_FALSE(q.contains(Point{after.midX(), after.midY()})) << degrees;
  }
}

TEST(HitGlyphsTest, WrappedOccurrenceGivesTwoLinesNeverClippedByNeighbours) {
  // "Jonathan" ends one line, "Harker" starts the next, 12 below; tall glyphs (band 9 above,
  // 2 below) on a leading of 12 come within 1 of each other, and each line keeps its band.
  const std::vector<PDFCharBox> page =
      joined(line("was Jonathan ", Point{100, 500}, 0), line("Harker, a", Point{100, 488}, 0));
  const std::vector<HitGlyphs> hits = HitGlyphs::find({"Jonathan Harker"}, page);
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].lines.size(), 2u);
  const Rect first = hits[0].lines[0].bounds();
  const Rect second = hits[0].lines[1].bounds();
  EXPECT_NEAR(first.minY(), 498, 1e-9);
  EXPECT_NEAR(first.maxY(), 509, 1e-9);
  EXPECT_NEAR(second.minY(), 486, 1e-9);
  EXPECT_NEAR(second.maxY(), 497, 1e-9);
  EXPECT_NEAR(second.minX(), 100, 1e-9);
  EXPECT_NEAR(second.maxX(), 136, 1e-9);
}

TEST(HitGlyphsTest, TermsByIndexBlanksLeftOutAndHandMadeBoxes) {
  std::vector<PDFCharBox> page = line("ab cd ab", Point{0, 0}, 0);
  const std::vector<HitGlyphs> hits = HitGlyphs::find({"", "ab", "b c"}, page);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].term, 1u);
  EXPECT_EQ(hits[1].term, 1u);
  EXPECT_EQ(hits[2].term, 2u);
  EXPECT_EQ(hits[2].glyphs.size(), 2u);  // the space draws nothing
  // A character read without its ink area counts with its box.
  PDFCharBox plain{"Z", Rect{10, 10, 5, 8}, 10, 8};
  const HitGlyphs one = HitGlyphs::ofRun({plain});
  ASSERT_EQ(one.glyphs.size(), 1u);
  EXPECT_EQ(one.glyphs[0], Quad::of(plain.box));
  EXPECT_EQ(one.lines[0].bounds(), plain.box);
  EXPECT_TRUE(HitGlyphs::find({"zz"}, page).empty());
  EXPECT_TRUE(HitGlyphs::ofRun({PDFCharBox{"a", Rect{0, 0, 0, 0}, 0, 1}}).glyphs.empty());
}

}  // namespace
}  // namespace velkano
