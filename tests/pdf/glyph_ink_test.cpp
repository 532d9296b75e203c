// The glyph ink area: the glyph's own box (from the reader's upright one) with the font's band
// across it, at the glyph's size and matrix; and as PDFium's characters carry it on built pages.

#include "pdf/glyph_ink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/pdfium_verifier.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

// The rectangle [x0, x1] x [y0, y1] of text space through `m`, corners in GlyphInk's order.
Quad mapped(const AffineTransform& m, double x0, double y0, double x1, double y1) {
  return Quad{{m.apply({x0, y0}), m.apply({x1, y0}), m.apply({x1, y1}), m.apply({x0, y1})}};
}

void expectNear(const Quad& a, const Quad& b, const char* name) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.p[i].x, b.p[i].x, 1e-9) << name << " corner " << i;
    EXPECT_NEAR(a.p[i].y, b.p[i].y, 1e-9) << name << " corner " << i;
  }
}

TEST(GlyphInkTest, BandAndBoxAtEveryQuarterTurn) {
  // A 10 pt glyph at text x 0..6 with its box 0.5..5.5 x -0.5..8.2; the font's band is
  // -2.2..9.0, its advance 6. At a quarter turn the reader's box maps back exactly.
  struct Case {
    const char* name;
    AffineTransform matrix;
  };
  const Case cases[] = {
      {"upright", {1, 0, 0, 1, 100, 700}},
      {"quarter turn", {0, 1, -1, 0, 100, 700}},
      {"half turn", {-1, 0, 0, -1, 100, 700}},
      {"three quarters", {0, -1, 1, 0, 100, 700}},
      {"mirrored and scaled", {-2, 0, 0, 1.5, 100, 700}},
  };
  for (const Case& c : cases) {
    GlyphInk::Input input;
    input.matrix = c.matrix;
    input.origin = c.matrix.apply({0, 0});
    input.box = Rect::fromEdges(0.5, -0.5, 5.5, 8.2).applying(c.matrix);
    input.fontSize = 10;
    input.ascent = 9.0;
    input.descent = -2.2;
    input.advance = 6;
    // Box x range (0.5 .. 5.5), band y range (-2.2 .. 9.0).
    expectNear(GlyphInk::area(input), mapped(c.matrix, 0.5, -2.2, 5.5, 9.0), c.name);
    // A glyph reaching above the ascent (an accent) keeps its top.
    input.box = Rect::fromEdges(0.5, -0.5, 5.5, 11.5).applying(c.matrix);
    expectNear(GlyphInk::area(input), mapped(c.matrix, 0.5, -2.2, 5.5, 11.5), c.name);
  }
}

TEST(GlyphInkTest, TurnedTextFollowsItsBaseline) {
  // A 1 Tf scaled to 12 and turned: the glyph's own box comes back from PDFium's upright one
  // and the band is laid across it, along the baseline; never the upright bounds.
  struct Case {
    double degrees;
    double top;  // of the glyph's box, text space (the band's ascent is 0.9)
  };
  for (const Case c : {Case{30, 0.7}, Case{30, 1.1}, Case{-20, 0.7}, Case{120, 0.7},
                       Case{200, 1.05}}) {
    const double a = c.degrees * M_PI / 180;
    const AffineTransform m{12 * std::cos(a), 12 * std::sin(a), -12 * std::sin(a),
                            12 * std::cos(a), 200, 300};
    GlyphInk::Input input;
    input.matrix = m;
    input.origin = m.apply({0.25, 0});
    input.box = Rect::fromEdges(0.3, -0.1, 0.8, c.top).applying(m);  // PDFium's upright box
    input.fontSize = 1;
    input.ascent = 0.9;
    input.descent = -0.2;
    input.advance = 0.6;
    const std::string name = std::to_string(c.degrees) + " degrees";
    expectNear(GlyphInk::area(input), mapped(m, 0.3, -0.2, 0.8, std::max(0.9, c.top)),
               name.c_str());
    // Without the font's metrics the glyph's box alone.
    input.ascent.reset();
    input.advance.reset();
    expectNear(GlyphInk::area(input), mapped(m, 0.3, -0.1, 0.8, c.top), name.c_str());
  }
}

TEST(GlyphInkTest, NearFortyFiveDegreesTheBoxIsBoundedByTheBand) {
  // At 45 degrees the upright box gives only the glyph's width plus height: the area holds
  // every glyph box that fits it, within 0.3 em of the band and the advance.
  const double a = M_PI / 4;
  const AffineTransform m{10 * std::cos(a), 10 * std::sin(a), -10 * std::sin(a),
                          10 * std::cos(a), 100, 100};
  GlyphInk::Input input;
  input.matrix = m;
  input.origin = m.apply({0, 0});
  input.box = Rect::fromEdges(0.05, -0.02, 0.65, 0.74).applying(m);
  input.fontSize = 1;
  input.ascent = 0.72;
  input.descent = -0.21;
  input.advance = 0.67;
  const Quad area = GlyphInk::area(input);
  for (const Point corner : {Point{0.05, -0.02}, Point{0.65, -0.02}, Point{0.65, 0.74},
                             Point{0.05, 0.74}}) {
    EXPECT_TRUE(area.outset(1e-9).contains(m.apply(corner)));
  }
  // Within the band and the advance grown by 0.3 em.
  const Quad limit = Quad{{m.apply({-0.3, -0.51}), m.apply({0.97, -0.51}), m.apply({0.97, 1.02}),
                           m.apply({-0.3, 1.02})}};
  for (const Point& corner : area.p) {
    EXPECT_TRUE(limit.outset(1e-9).contains(corner));
  }
}

TEST(GlyphInkTest, UnusableMatrixGivesTheBox) {
  GlyphInk::Input input;
  input.matrix = {0, 0, 0, 0, 0, 0};
  input.box = Rect{10, 20, 5, 8};
  EXPECT_EQ(GlyphInk::area(input), Quad::of(input.box));
  input.matrix = {std::nan(""), 0, 0, 1, 0, 0};
  EXPECT_EQ(GlyphInk::area(input), Quad::of(input.box));
}

// Helvetica at 20 pt: PDFium's ascent and descent for it are about 0.95 and -0.22 em.
TEST(GlyphInkTest, PDFiumCharactersCarryTheirInkArea) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  testing::TempDir dir;
  const std::string content =
      "BT /F1 20 Tf 100 600 Td (ace) Tj ET "
      "BT /F1 20 Tf 0 1 -1 0 400 100 Tm (ace) Tj ET "
      "BT /F1 20 Tf 0.8660254 0.5 -0.5 0.8660254 100 300 Tm (ace) Tj ET";
  const auto file = dir.path() / "ink.pdf";
  testing::writeFile(file, testing::simpleDocument({{content, "", "[0 0 612 792]"}}));
  const std::vector<std::vector<PDFCharBox>> pages = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<PDFCharBox> letters;
  for (const PDFCharBox& c : pages[0]) {
    if (c.text != " " && c.text != "\r" && c.text != "\n") {
      letters.push_back(c);
    }
  }
  ASSERT_EQ(letters.size(), 9u);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const PDFCharBox& c = letters[i];
    ASSERT_FALSE(c.ink == Quad{}) << i;
    const Rect ink = c.inkQuad().bounds();
    if (i < 6) {
      // Upright and quarter turn: the ink area holds PDFium's box.
      EXPECT_TRUE(ink.insetBy(-0.01, -0.01).contains(c.box)) << i;
    }
  }
  // Upright "a": from the descent (about 4.4 pt under the baseline) to the ascent (about 19).
  const Rect a = letters[0].inkQuad().bounds();
  EXPECT_NEAR(a.minY(), 600 - 0.2 * 20, 1.5);
  EXPECT_NEAR(a.maxY(), 600 + 0.95 * 20, 1.5);
  EXPECT_LT(a.maxY(), 600 + 1.1 * 20);
  // The quarter turn reads upwards: its band runs across x, from 400 + descent leftwards.
  const Quad up = letters[3].inkQuad();
  EXPECT_NEAR(up.p[1].x - up.p[0].x, 0, 1e-6);  // the baseline runs along y
  EXPECT_GT(up.p[1].y, up.p[0].y);
  EXPECT_NEAR(up.bounds().maxX(), 400 + 0.2 * 20, 1.5);
  EXPECT_NEAR(up.bounds().minX(), 400 - 0.95 * 20, 1.5);
  // At 30 degrees the baseline follows the text: a turned rectangle, the band (about 1.17 em)
  // across the glyph's own box, as wide as the upright "a" is.
  const Quad turned = letters[6].inkQuad();
  const double angle = std::atan2(turned.p[1].y - turned.p[0].y, turned.p[1].x - turned.p[0].x);
  EXPECT_NEAR(angle, M_PI / 6, 1e-3);
  EXPECT_NEAR(std::hypot(turned.p[1].x - turned.p[0].x, turned.p[1].y - turned.p[0].y),
              letters[0].box.width, 0.01);
  EXPECT_NEAR(std::hypot(turned.p[3].x - turned.p[0].x, turned.p[3].y - turned.p[0].y), 1.17 * 20,
              1.5);
  // The glyph's centre lies inside its area.
  const Rect box = letters[6].box;
  EXPECT_TRUE(turned.contains(Point{box.midX(), box.midY()}));
}

}  // namespace
}  // namespace velkano
