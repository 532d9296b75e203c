// The areas where a page draws a term PDFium does not read: tiling patterns painted by fills,
// strokes, text and forms, Type 3 glyphs whose procedures spell it, and the whole page where
// no area can be placed.

#include "region/drawn_term_areas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;

const std::string kFont =
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

struct Built {
  std::string pattern;    // a tiling pattern whose cell shows "Mina Murray"
  std::string plain;      // one whose cell shows other words
  std::string outer;      // one whose cell paints `pattern` in turn
  std::string type3;      // a Type 3 font: A draws "Mina Murray" (d1 box), B a square
  std::string type3Bare;  // A draws it, with no d1 and an empty /FontBBox
  std::string form;       // a form, moved by 100 right, that fills with `pattern`
};

std::string patternStream(PdfBuilder& b, const std::string& text) {
  return PdfBuilder::ref(b.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 40] /XStep 100 /YStep 40 "
      "/Resources << /Font << " +
          kFont + " >> >>",
      "BT /F1 9 Tf 2 20 Td (" + text + ") Tj ET"));
}

std::string type3Font(PdfBuilder& b, const std::string& glyphA, const std::string& bbox) {
  const std::string a = PdfBuilder::ref(b.addStream("", glyphA));
  const std::string square =
      PdfBuilder::ref(b.addStream("", "500 0 0 0 500 500 d1 0 0 500 500 re f"));
  return "<< /Type /Font /Subtype /Type3 /FontBBox " + bbox +
         " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " + a + " /b " + square +
         " >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 "
         "/Widths [500 600] /Resources << /Font << " +
         kFont + " >> >> >>";
}

Built build(PdfBuilder& b) {
  Built built;
  built.pattern = patternStream(b, "Mina Murray");
  built.plain = patternStream(b, "Other words");
  built.outer = PdfBuilder::ref(b.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 80] /XStep 200 /YStep 80 "
      "/Resources << /Pattern << /P1 " +
          built.pattern + " >> >>",
      "/Pattern cs /P1 scn 0 0 200 80 re f"));
  built.type3 =
      type3Font(b, "500 0 0 -100 500 700 d1 BT /F1 1 Tf (Mina Murray) Tj ET", "[0 -100 600 700]");
  built.type3Bare = type3Font(b, "500 0 d0 BT /F1 1 Tf (Mina Murray) Tj ET", "[0 0 0 0]");
  built.form = PdfBuilder::ref(
      b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0] "
                  "/Resources << /Pattern << /P1 " +
                      built.pattern + " >> >>",
                  "/Pattern cs /P1 scn 10 20 30 40 re f"));
  return built;
}

std::vector<Quad> areasOf(PdfBuilder& b,
                          const std::string& content,
                          const std::string& resources,
                          const std::vector<std::string>& terms = {"Mina Murray"}) {
  testing::TempDir dir;
  const auto file = dir.path() / "page.pdf";
  testing::writeFile(file, testing::buildSimpleDocument(b, {SimplePage{content, resources}}));
  QPDFDocument document(file);
  return DrawnTermAreas::ofPage(document, 0, terms);
}

std::vector<Rect> bounds(const std::vector<Quad>& quads) {
  std::vector<Rect> rects;
  for (const Quad& q : quads) {
    const Rect r = q.bounds();
    // Rounded to thousandths: the areas are products of matrices.
    rects.push_back(Rect{std::round(r.x * 1000) / 1000, std::round(r.y * 1000) / 1000,
                         std::round(r.width * 1000) / 1000, std::round(r.height * 1000) / 1000});
  }
  return rects;
}

TEST(DrawnTermAreasTest, WherePatternsAndType3GlyphsDrawTheTerm) {
  struct Case {
    const char* name;
    std::string content;
    std::string resources;  // the entries inside << >>
    std::vector<Rect> expected;
  };
  PdfBuilder base;
  const Built built = build(base);
  const std::string patterns = "/Pattern << /P1 " + built.pattern + " /P2 " + built.plain +
                               " /P3 " + built.outer + " >> /Font << " + kFont + " >>";
  const Case cases[] = {
      {"fill moved by cm",
       "q 1 0 0 1 50 60 cm /Pattern cs /P1 scn 0 0 200 100 re f Q",
       patterns,
       {{50, 60, 200, 100}}},
      {"stroke grown by half the line width",
       "/Pattern CS /P1 SCN 5 w 10 10 m 100 10 l S",
       patterns,
       {{7.5, 7.5, 95, 5}}},
      {"a pattern that spells nothing", "/Pattern cs /P2 scn 0 0 200 100 re f", patterns, {}},
      {"colour set again before the fill",
       "/Pattern cs /P1 scn 0 0 0 rg 0 0 200 100 re f",
       patterns,
       {}},
      {"restored by Q", "q /Pattern cs /P1 scn Q 0 0 200 100 re f", patterns, {}},
      {"a pattern painted inside another",
       "/Pattern cs /P3 scn 300 300 50 50 re f",
       patterns,
       {{300, 300, 50, 50}}},
      {"unused", "0 0 200 100 re f", patterns, {}},
      {"a form with its matrix",
       "/Fm1 Do",
       "/XObject << /Fm1 " + built.form + " >>",
       {{110, 20, 30, 40}}},
      {"Type 3 glyphs through the font matrix",
       "BT /T3 20 Tf 72 400 Td (ABA) Tj ET",
       "/Font << /T3 " + built.type3 + " >>",
       {{72, 398, 10, 16}, {94, 398, 10, 16}}},
      {"a Type 3 glyph without a box: the whole page",
       "BT /T3 20 Tf 72 400 Td (A) Tj ET",
       "/Font << /T3 " + built.type3Bare + " >>",
       {{0, 0, 612, 792}}},
  };
  for (const Case& c : cases) {
    PdfBuilder b = base;
    EXPECT_EQ(bounds(areasOf(b, c.content, "<< " + c.resources + " >>")), c.expected) << c.name;
  }
}

TEST(DrawnTermAreasTest, TextPaintedWithThePatternAndOtherTerms) {
  PdfBuilder b;
  const Built built = build(b);
  const std::string resources =
      "<< /Pattern << /P1 " + built.pattern + " >> /Font << " + kFont + " >> >>";
  // Each glyph of the text filled with the pattern: its band over its width, 0.1 em more.
  const std::vector<Quad> glyphs =
      areasOf(b, "BT /F1 20 Tf /Pattern cs /P1 scn 72 400 Td (Hi) Tj ET", resources);
  ASSERT_EQ(glyphs.size(), 2u);
  const Rect h = glyphs[0].bounds();
  EXPECT_NEAR(h.minX(), 72 - 2, 1e-9);
  EXPECT_LT(h.minY(), 400 - 0.2 * 20);
  EXPECT_GT(h.maxY(), 400 + 0.7 * 20);
  EXPECT_NEAR(glyphs[1].bounds().minX(), 72 + 0.722 * 20 - 2, 1e-9);  // after H's width
  // Invisible text paints nothing; a term the cell does not spell finds nothing.
  EXPECT_TRUE(areasOf(b, "BT 3 Tr /F1 20 Tf /Pattern cs /P1 scn (Hi) Tj ET", resources).empty());
  EXPECT_TRUE(
      areasOf(b, "/Pattern cs /P1 scn 0 0 9 9 re f", resources, {"Jonathan Harker"}).empty());
  EXPECT_TRUE(areasOf(b, "/Pattern cs /P1 scn 0 0 9 9 re f", resources, {""}).empty());
}

TEST(DrawnTermAreasTest, AFormDrawingItselfCoversThePageInsteadOfRunningOn) {
  // Ten draws of itself at every level: the walk stops at its budget and covers the page.
  PdfBuilder b;
  const Built built = build(b);
  const int form = b.reserve();
  b.setStream(form,
              "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm1 " +
                  PdfBuilder::ref(form) + " >> /Pattern << /P1 " + built.pattern + " >> >>",
              "/Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do "
              "/Pattern cs /P1 scn 0 0 9 9 re f");
  EXPECT_EQ(
      bounds(areasOf(b, "/Fm1 Do", "<< /XObject << /Fm1 " + PdfBuilder::ref(form) + " >> >>")),
      (std::vector<Rect>{{0, 0, 612, 792}}));
}

TEST(DrawnTermAreasTest, FilesListPagesWithAreasOnly) {
  PdfBuilder b;
  const Built built = build(b);
  const std::string resources = "<< /Pattern << /P1 " + built.pattern + " >> >>";
  testing::TempDir dir;
  const auto file = dir.path() / "two.pdf";
  testing::writeFile(file, testing::buildSimpleDocument(
                               b, {SimplePage{"0 0 9 9 re f", resources},
                                   SimplePage{"/Pattern cs /P1 scn 0 0 9 9 re f", resources}}));
  const auto areas = DrawnTermAreas::ofFile(
      file, {{0, {"Mina Murray"}}, {1, {"Mina Murray"}}, {5, {"Mina Murray"}}});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas.at(1).size(), 1u);
  EXPECT_TRUE(DrawnTermAreas::ofFile(dir.path() / "missing.pdf", {{0, {"x"}}}).empty());
}

}  // namespace
}  // namespace velkano
