#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raster/strict_redactor.h"

namespace velkano {
namespace {

// A black 100 x 100 pt page at one pixel per point, so every painted mark shows.
struct Page {
  RgbaCanvas canvas;
  StrictRedactor::PageInput input;
  Page() {
    canvas.reset(100, 100);
    canvas.fillRect(Rect{0, 0, 100, 100}, 0);
    input.geometry = PageGeometry(Rect{0, 0, 100, 100}, Rect{0, 0, 100, 100}, 0);
    input.scale = 1;
  }
  int at(int x, int y) const { return canvas.pixel(x, y)[0]; }
};

PDFCharBox character(std::string text, Rect box) {
  return PDFCharBox{std::move(text), box, box.y + 1, box.height};
}

// A rectangle selection in page points of the 100 x 100 page (origin bottom left).
RegionSelection region(double x0, double y0, double x1, double y1) {
  return RegionSelection::rectangle(0, Point{x0 / 100, 1 - y1 / 100}, Point{x1 / 100, 1 - y0 / 100},
                                    std::nullopt, true, false);
}

TEST(StrictPagePainterTest, MarksPerStyle) {
  struct Probe {
    int x, y, value;
  };
  struct Case {
    const char* name;
    TextRedactionStyle style;
    BarTone tone;
    bool textBox;  // the box comes as a text box (else as a find box)
    std::vector<Probe> probes;
  };
  // The box is 10,10 .. 30,20.
  const Case cases[] = {
      {"remove text box, grown by 1 pt",
       TextRedactionStyle::remove,
       BarTone::black,
       true,
       {{9, 15, 255}, {20, 9, 255}, {30, 15, 255}, {8, 15, 0}, {31, 15, 0}}},
      {"remove find box, not grown",
       TextRedactionStyle::remove,
       BarTone::black,
       false,
       {{10, 15, 255}, {29, 19, 255}, {9, 15, 0}, {30, 15, 0}, {20, 20, 0}}},
      {"bar in dark gray",
       TextRedactionStyle::blackBar,
       BarTone::darkGray,
       true,
       {{10, 10, 64}, {29, 19, 64}, {9, 15, 0}}},
      {"bar in medium gray from a find box",
       TextRedactionStyle::blackBar,
       BarTone::mediumGray,
       false,
       {{20, 15, 128}, {30, 15, 0}}},
      {"outline: white box, gray line one pixel inside",
       TextRedactionStyle::outlinedBlank,
       BarTone::black,
       true,
       {{10, 15, 255},
        {11, 15, 128},
        {28, 15, 128},
        {20, 11, 128},
        {20, 18, 128},
        {12, 15, 255},
        {20, 17, 255},
        {9, 15, 0}}},
  };
  for (const Case& c : cases) {
    Page page;
    (c.textBox ? page.input.textBoxes : page.input.findBoxes).push_back(Rect{10, 10, 20, 10});
    StrictRedactor::renderCombinedPage(page.canvas, page.input, c.style, c.tone);
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(page.at(probe.x, probe.y), probe.value)
          << c.name << " at " << probe.x << "," << probe.y;
    }
  }
}

TEST(StrictPagePainterTest, FindBoxesOnlyWhenThereAreNoTextBoxes) {
  Page page;
  page.input.textBoxes = {Rect{10, 10, 10, 10}};
  page.input.findBoxes = {Rect{50, 50, 10, 10}};
  StrictRedactor::renderCombinedPage(page.canvas, page.input, TextRedactionStyle::blackBar,
                                     BarTone::mediumGray);
  EXPECT_EQ(page.at(15, 15), 128);
  EXPECT_EQ(page.at(55, 55), 0);
}

TEST(StrictPagePainterTest, RegionsWhitenTouchedCharactersAndMarkTheirLines) {
  Page page;
  page.input.charBoxes = {character("A", Rect{20, 50, 8, 10}), character(" ", Rect{28, 50, 4, 10}),
                          character("B", Rect{32, 50, 8, 10}), character("C", Rect{80, 50, 8, 10})};
  // Touches A and B (and the blank between them, which does not count), not C.
  page.input.selections = {region(25, 45, 35, 65)};
  StrictRedactor::renderCombinedPage(page.canvas, page.input, TextRedactionStyle::remove,
                                     BarTone::black);
  EXPECT_EQ(page.at(30, 55), 255);  // the polygon
  EXPECT_EQ(page.at(19, 55), 255);  // A, grown by 1 pt
  EXPECT_EQ(page.at(40, 55), 255);  // B, grown by 1 pt
  EXPECT_EQ(page.at(17, 55), 0);
  EXPECT_EQ(page.at(84, 55), 0);  // C untouched
  // With bars the line of A and B is one bar; C stays as it was.
  Page barred;
  barred.input.charBoxes = page.input.charBoxes;
  barred.input.selections = page.input.selections;
  StrictRedactor::renderCombinedPage(barred.canvas, barred.input, TextRedactionStyle::blackBar,
                                     BarTone::darkGray);
  EXPECT_EQ(barred.at(21, 55), 64);
  EXPECT_EQ(barred.at(30, 55), 64);
  EXPECT_EQ(barred.at(39, 55), 64);
  EXPECT_EQ(barred.at(19, 55), 255);  // the grown white edge stays outside the bar
}

TEST(StrictPagePainterTest, RegionOrderLetsALaterSelectionCoverAnEarlierBar) {
  // Selection 1 touches A and B, so its bar spans the gap between them; selection 2 covers
  // the gap and B only. The combined order paints all bars last, the region order paints
  // each selection's bar right after its white fills.
  const std::vector<PDFCharBox> chars = {character("A", Rect{20, 50, 8, 10}),
                                         character("B", Rect{34, 50, 8, 10})};
  const std::vector<RegionSelection> selections = {region(24, 45, 38, 65), region(29, 40, 45, 70)};
  Page combined;
  combined.input.charBoxes = chars;
  combined.input.selections = selections;
  StrictRedactor::renderCombinedPage(combined.canvas, combined.input, TextRedactionStyle::blackBar,
                                     BarTone::black);
  Page regions;
  regions.input.charBoxes = chars;
  regions.input.selections = selections;
  StrictRedactor::renderRegionPage(regions.canvas, regions.input, TextRedactionStyle::blackBar,
                                   BarTone::black);
  EXPECT_EQ(combined.at(31, 55), 0);   // the gap under the bar
  EXPECT_EQ(regions.at(31, 55), 255);  // the gap whitened by selection 2
  EXPECT_EQ(regions.at(38, 55), 0);    // B barred again by selection 2
  EXPECT_EQ(regions.at(24, 55), 0);    // A keeps selection 1's bar
}

TEST(StrictPagePainterTest, PolygonsMapFromPageSpaceWithTheMediaOrigin) {
  // Media box 100,200 .. 200,300 drawn at 2 pixels per point.
  RgbaCanvas canvas;
  canvas.reset(200, 200);
  canvas.fillRect(Rect{0, 0, 200, 200}, 0);
  StrictRedactor::PageInput input;
  input.geometry = PageGeometry(Rect{100, 200, 100, 100}, Rect{100, 200, 100, 100}, 0);
  input.scale = 2;
  // The bottom-left quarter of the displayed page.
  input.selections = {
      RegionSelection::rectangle(0, Point{0, 0.5}, Point{0.5, 1}, std::nullopt, true, false)};
  input.textBoxes = {Rect{150, 250, 10, 10}};
  StrictRedactor::renderCombinedPage(canvas, input, TextRedactionStyle::blackBar,
                                     BarTone::mediumGray);
  EXPECT_EQ(canvas.pixel(10, 10)[0], 255);
  EXPECT_EQ(canvas.pixel(98, 98)[0], 255);
  EXPECT_EQ(canvas.pixel(102, 102)[0], 128);  // the term box at (150, 250) -> (100, 100)
  EXPECT_EQ(canvas.pixel(150, 150)[0], 0);
  EXPECT_EQ(canvas.pixel(10, 150)[0], 0);
}

TEST(StrictPagePainterTest, PolygonsOfFewerThanThreePointsPaintAndTestNothing) {
  Page page;
  page.input.charBoxes = {character("A", Rect{20, 50, 8, 10})};
  page.input.selections = {RegionSelection(UUID::random(), 0, RegionSelection::Shape::polygon,
                                           {Point{0.1, 0.1}, Point{0.9, 0.9}}, std::nullopt, true,
                                           false)};
  StrictRedactor::renderCombinedPage(page.canvas, page.input, TextRedactionStyle::blackBar,
                                     BarTone::darkGray);
  EXPECT_EQ(page.at(24, 55), 0);
  EXPECT_EQ(page.at(50, 50), 0);
}

TEST(StrictPagePainterTest, TextQuadsFollowTheirDirectionWithAMargin) {
  // A line turned by 30 degrees, 40 long and 8 high from (20, 20), at 1 pixel per point.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const AffineTransform turn{c, s, -s, c, 20, 20};
  const Quad line = Quad::of(Rect{0, 0, 40, 8}).applying(turn);
  auto at = [&](const Page& page, double u, double v) {
    const Point p = turn.apply({u, v});
    return page.at(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
  };
  for (const TextRedactionStyle style : {TextRedactionStyle::blackBar, TextRedactionStyle::remove,
                                         TextRedactionStyle::outlinedBlank}) {
    Page page;
    page.input.textQuads = {line};
    StrictRedactor::renderCombinedPage(page.canvas, page.input, style, BarTone::darkGray);
    const int inside = style == TextRedactionStyle::blackBar ? 64 : 255;
    EXPECT_EQ(at(page, 20, 4), inside);  // the middle
    EXPECT_EQ(at(page, 38, 6), inside);  // near a corner
    // The margin: more than a pixel's width beyond every edge is covered, along the text's
    // direction.
    const double margin = StrictRedactor::kMarkMarginPixels;
    ASSERT_GE(margin, 1);
    EXPECT_NE(at(page, 20, 8 + margin - 0.2), 0);
    EXPECT_NE(at(page, 20, -margin + 0.2), 0);
    EXPECT_NE(at(page, 40 + margin - 0.2, 4), 0);
    // Beyond it (Remove grows by 1 pt when that is more) nothing is painted: no upright box.
    EXPECT_EQ(at(page, 20, 8 + margin + 1), 0);
    EXPECT_EQ(at(page, 40 + margin + 1, 4), 0);
    EXPECT_EQ(page.at(53, 21), 0);  // inside the upright bounds, outside the line
  }
  // The outline: gray one pixel inside the edge, white inside that.
  Page outlined;
  outlined.input.textQuads = {line};
  StrictRedactor::renderCombinedPage(outlined.canvas, outlined.input,
                                     TextRedactionStyle::outlinedBlank, BarTone::black);
  EXPECT_EQ(at(outlined, 20, 4), 255);
  bool gray = false;
  for (double v = 7; v < 8 + StrictRedactor::kMarkMarginPixels; v += 0.1) {
    gray = gray || at(outlined, 20, v) == 128;
  }
  EXPECT_TRUE(gray);
}

TEST(StrictPagePainterTest, DrawnAreasArePaintedBesideTheFindBoxes) {
  // A page without hits: its find boxes and its drawn areas are both painted.
  Page page;
  page.input.findBoxes = {Rect{10, 10, 10, 10}};
  page.input.drawnAreas = {Quad::of(Rect{50, 50, 20, 10})};
  StrictRedactor::renderCombinedPage(page.canvas, page.input, TextRedactionStyle::blackBar,
                                     BarTone::mediumGray);
  EXPECT_EQ(page.at(15, 15), 128);
  EXPECT_EQ(page.at(60, 55), 128);
  EXPECT_EQ(page.at(48, 55), 128);  // the margin
  EXPECT_EQ(page.at(40, 55), 0);
}

TEST(StrictPagePainterTest, TextQuadsUseTheRendersTransform) {
  // The media box 100,200 .. 200,300 at 2 pixels per point: page (150, 250) is pixel (100, 100).
  RgbaCanvas canvas;
  canvas.reset(200, 200);
  canvas.fillRect(Rect{0, 0, 200, 200}, 0);
  StrictRedactor::PageInput input;
  input.geometry = PageGeometry(Rect{100, 200, 100, 100}, Rect{120, 230, 50, 50}, 90);
  input.scale = 2;
  input.textQuads = {Quad::of(Rect{150, 250, 10, 5})};
  StrictRedactor::renderCombinedPage(canvas, input, TextRedactionStyle::blackBar, BarTone::black);
  EXPECT_EQ(canvas.pixel(100, 100)[0], 0);
  EXPECT_EQ(canvas.pixel(119, 109)[0], 0);
  EXPECT_EQ(canvas.pixel(98, 100)[1], 0);  // within the margin: painted black too
  EXPECT_EQ(canvas.pixel(96, 100)[0], 0);
  // A transform given with the page wins: here a shift by 10 pixels.
  canvas.fillRect(Rect{0, 0, 200, 200}, 1);
  input.pageToCanvas = AffineTransform{2, 0, 0, 2, -190, -400};
  StrictRedactor::renderCombinedPage(canvas, input, TextRedactionStyle::blackBar, BarTone::black);
  EXPECT_EQ(canvas.pixel(112, 102)[0], 0);
  EXPECT_EQ(canvas.pixel(102, 102)[0], 255);
}

}  // namespace
}  // namespace velkano
