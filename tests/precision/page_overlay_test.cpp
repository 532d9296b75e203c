/*
 * Tests the marking of a term on a page along the path of the data: page characters and a term
 * give runs of matching boxes, a run gives a rectangle per line or turned quadrilaterals, and
 * those become operators in a content stream added to the page. The matching and geometry tests
 * work on hand-made boxes with no PDF behind them. The document tests append to files in a
 * temporary folder and compare the stream text, and the last one renders the result.
 */
#include "precision/page_overlay.h"

#include <gtest/gtest.h>

#include <random>

#include "pdf/text_search.h"
#include "poppler_render.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

// Places the bottom of the box a fifth of the size below the baseline: baseline 100 and size 10
// give y 98 to 108. The width does not follow the size.
PDFCharBox box(std::string text, double x, double baseline, double size = 10, double w = 5) {
  return PDFCharBox{std::move(text), Rect{x, baseline - 0.2 * size, w, size}, baseline, size};
}

// Makes one box per byte, so letters must be ASCII. Boxes touch: letter k starts at x + 5k.
std::vector<PDFCharBox> word(const std::string& letters, double x, double baseline) {
  std::vector<PDFCharBox> boxes;
  for (char c : letters) {
    boxes.push_back(box(std::string(1, c), x, baseline));
    x += 5;
  }
  return boxes;
}

// The search goes on behind a match, so "aaaa" yields starts 0 and 2 but not 1. The second match
// begins with the third letter, at x = 10.
TEST(PageOverlayMatchTest, OccurrencesNeverOverlap) {
  auto found = PageOverlay::matches("aa", word("aaaa", 0, 100));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].range, (PageOverlay::Range{0, 2}));
  EXPECT_EQ(found[1].range, (PageOverlay::Range{2, 2}));
  EXPECT_EQ(found[1].glyphs.front().box.x, 10);
}

TEST(PageOverlayMatchTest, EmptyTermOrBoxesGiveNothing) {
  EXPECT_TRUE(PageOverlay::matches("", word("abc", 0, 0)).empty());
  EXPECT_TRUE(PageOverlay::matches("a", {}).empty());
}

// The middle character takes UTF-16 units 1 and 2, so with "b" the range is 3 units long from 1,
// yet its box is listed once. The literal is split because "b" would be read as one more hex
// digit.
TEST(PageOverlayMatchTest, TwoUnitScalarMapsBothUnitsToItsBox) {
  std::vector<PDFCharBox> boxes{box("x", 0, 0), box("\xF0\x9D\x90\x80", 5, 0), box("b", 10, 0)};
  auto found = PageOverlay::matches(
      "\xF0\x9D\x90\x80"
      "b",
      boxes);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range, (PageOverlay::Range{1, 3}));
  ASSERT_EQ(found[0].glyphs.size(), 2u);
  EXPECT_EQ(found[0].glyphs[0], boxes[1]);
}

// Units by box: é takes 0, "ab" takes 1 and 2, the invalid byte counts as U+FFFD at 3 and "c" is
// 4. The term starts at 2, in the middle of a box, and that box is returned whole.
TEST(PageOverlayMatchTest, AsciiAndOtherBoxesShareOneUnitCount) {
  std::vector<PDFCharBox> boxes{box("\xC3\xA9", 0, 0), box("ab", 5, 0), box("\xFF", 10, 0),
                                box("c", 15, 0)};
  auto found = PageOverlay::matches(
      "b\xEF\xBF\xBD"
      "c",
      boxes);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range, (PageOverlay::Range{2, 3}));
  ASSERT_EQ(found[0].glyphs.size(), 3u);
  EXPECT_EQ(found[0].glyphs[0], boxes[1]);
}

// The runs of a term list, the page text made once, are those of each term on its own in
// term order, on a plain ASCII page and on one the string search has to read.
TEST(PageOverlayMatchTest, TermListGivesEachTermsRunsInTurn) {
  const std::vector<std::string> terms = {"ab", "b", "", "zz", "a", "\xC3\xA9", "e\xCC\x81", "ab"};
  std::vector<PDFCharBox> ascii = word("ab xab ba", 0, 100);
  std::vector<PDFCharBox> accented = word("ab ", 0, 50);
  accented.push_back(box("\xC3\xA9", 15, 50));
  accented.push_back(box("e", 20, 50));
  accented.push_back(box("\xCC\x81", 20, 50));
  for (const std::vector<PDFCharBox>& page : {ascii, accented, std::vector<PDFCharBox>{}}) {
    std::vector<std::vector<PDFCharBox>> expected;
    for (const std::string& term : terms) {
      for (auto& run : PageOverlay::matchRuns(term, page)) {
        expected.push_back(std::move(run));
      }
    }
    EXPECT_EQ(PageOverlay::matchRuns(terms, page), expected);
  }
  // Per term on the accented page: ab 1, b 1, empty 0, zz 0, a 1, é 2, its decomposed form 2, ab
  // 1.
  EXPECT_EQ(PageOverlay::matchRuns(terms, accented).size(), 8u);  // both forms of é match twice
}

// Pages of printable ASCII with tabs and line breaks (one box per character) give the
// occurrences of the platform string search, also for terms holding a line break.
TEST(PageOverlayMatchTest, AsciiPagesMatchLikeTheStringSearch) {
  std::mt19937 random(11);
  const std::string breaks = "\r\n\t";
  for (int trial = 0; trial < 300; ++trial) {
    std::string page;
    const std::size_t length = 20 + random() % 120;
    for (std::size_t k = 0; k < length; ++k) {
      page += random() % 8 == 0 ? breaks[random() % 3] : static_cast<char>(0x20 + random() % 95);
    }
    // Leaves at least four characters from the start onwards, so a term of 1 to 4 is not cut
    // short. With length 20, from is at most 15.
    const std::size_t from = random() % (length - 4);
    const std::string term = trial % 5 == 0 ? "\n" : page.substr(from, 1 + random() % 4);
    std::vector<PDFCharBox> boxes;
    for (char c : page) {
      boxes.push_back(box(std::string(1, c), 0, 0));
    }
    std::vector<TextMatch> expected = TextSearch::find(utf8ToUtf16(page), utf8ToUtf16(term));
    std::vector<TextMatch> found;
    for (const PageOverlay::PageMatch& match : PageOverlay::matches(term, boxes)) {
      found.push_back({static_cast<std::size_t>(match.range.location),
                       static_cast<std::size_t>(match.range.length)});
    }
    ASSERT_EQ(found, expected) << "page " << ::testing::PrintToString(page) << " term "
                               << ::testing::PrintToString(term);
  }
  // CR LF is one grapheme cluster: a line feed alone is no occurrence there.
  EXPECT_TRUE(PageOverlay::matches("\n", word("a\r\nb", 0, 0)).empty());
}

struct EquivalenceCase {
  std::string page;  // letters, one box each (a combining mark gets its own box)
  std::string term;
  std::size_t hits;
};

class PageOverlayEquivalenceTest : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(PageOverlayEquivalenceTest, CanonicalEquivalentsMatchCaseMatters) {
  const auto& c = GetParam();
  std::vector<PDFCharBox> boxes;
  // Splits the page by UTF-16 unit rather than by byte, which gives a combining mark a box of its
  // own while a precomposed é stays in one. Characters beyond the BMP would fall apart into lone
  // surrogates.
  std::u16string units = utf8ToUtf16(c.page);
  double x = 0;
  for (char16_t u : units) {
    boxes.push_back(box(utf16ToUtf8(std::u16string(1, u)), x, 0));
    x += 5;
  }
  EXPECT_EQ(PageOverlay::matches(c.term, boxes).size(), c.hits);
}

INSTANTIATE_TEST_SUITE_P(
    Terms,
    PageOverlayEquivalenceTest,
    ::testing::Values(EquivalenceCase{"Caf\xC3\xA9 noir", "Cafe\xCC\x81", 1},  // NFC page, NFD term
                      EquivalenceCase{"Cafe\xCC\x81 noir", "Caf\xC3\xA9", 1},  // NFD page, NFC term
                      EquivalenceCase{"Caf\xC3\xA9 noir", "caf\xC3\xA9", 0},   // case-sensitive
                      EquivalenceCase{"Caf\xC3\xA9 noir", "Cafe", 0}));        // accent-sensitive

// Each box fails for its own reason: blank text, a width of 0.04, a height of 0.05. One kept box
// would make the list non-empty.
TEST(PageOverlayLineRectsTest, BlankOrTinyBoxesGiveNothing) {
  std::vector<PDFCharBox> run{box(" ", 0, 0), PDFCharBox{"a", Rect{0, 0, 0.04, 10}, 0, 10},
                              PDFCharBox{"b", Rect{0, 0, 5, 0.05}, 0, 10}};
  EXPECT_TRUE(PageOverlay::lineRects(run, run).empty());
}

TEST(PageOverlayLineRectsTest, TwoLinesStopHalfwayToTheNeighbourBaseline) {
  // Lines at baselines 100 and 88 (12 apart), size 10: pads 2.2 below and 7.6 above, cut
  // at the midpoint 94.
  auto top = word("ab", 50, 100);
  auto bottom = word("cd", 50, 88);
  std::vector<PDFCharBox> run = top;
  run.insert(run.end(), bottom.begin(), bottom.end());
  // The run also serves as the page, so its two lines are each other's neighbours. The lower line
  // would reach 88 + 7.6 = 95.6 without the cut; the upper one starts at 97.8, above the midpoint,
  // and keeps its full pad.
  auto rects = PageOverlay::lineRects(run, run);
  ASSERT_EQ(rects.size(), 2u);
  // Sorted by centre y: the lower line first.
  EXPECT_DOUBLE_EQ(rects[0].minY(), 88 - 2.2);
  EXPECT_DOUBLE_EQ(rects[0].maxY(), 94);
  EXPECT_DOUBLE_EQ(rects[1].minY(), 97.8);
  EXPECT_DOUBLE_EQ(rects[1].maxY(), 100 + 7.6);
  EXPECT_DOUBLE_EQ(rects[1].minX(), 50);
  EXPECT_DOUBLE_EQ(rects[1].maxX(), 60);
}

TEST(PageOverlayLineRectsTest, SmallFontGetsMinimumPads) {
  std::vector<PDFCharBox> run{box("a", 0, 50, 2), box("b", 1, 50, 2)};
  auto rects = PageOverlay::lineRects(run, run);
  ASSERT_EQ(rects.size(), 1u);
  // At size 2 the lower pad of 0.22 * 2 = 0.44 is raised to 1, while the upper one of 0.76 * 2 =
  // 1.52 stays.
  EXPECT_DOUBLE_EQ(rects[0].minY(), 49);
  EXPECT_DOUBLE_EQ(rects[0].maxY(), 51.52);
}

// Text drawn at "1 Tf" and scaled by the matrix (cairo): PDFium's size is 1 while the glyphs
// are 8 to 10 points tall. The mark covers the glyphs, not a 2-point strip at the baseline.
TEST(PageOverlayLineRectsTest, ScaledTextIsCoveredWholly) {
  std::vector<PDFCharBox> run{PDFCharBox{"J", Rect{290.8, 737.8, 2.7, 10.2}, 740, 1},
                              PDFCharBox{"o", Rect{294, 740, 5, 6.2}, 740, 1},
                              PDFCharBox{"n", Rect{300, 740, 5, 6.1}, 740, 1}};
  auto rects = PageOverlay::lineRects(run, run);
  ASSERT_EQ(rects.size(), 1u);
  // Bounds rather than exact values, as coverage is what matters: J reaches from 737.8 to 737.8 +
  // 10.2 = 748, far above what a pad for size 1 would give.
  EXPECT_LE(rects[0].minY(), 737.8);
  EXPECT_GE(rects[0].maxY(), 748.0);
  EXPECT_DOUBLE_EQ(rects[0].minX(), 290.8);
  EXPECT_DOUBLE_EQ(rects[0].maxX(), 305);
}

// One occurrence across a line break: one hit, one box per line, none spanning both.
TEST(PageOverlayMatchTest, WrappedTermGivesOneBoxPerLine) {
  std::vector<PDFCharBox> page = word("was Jonathan", 50, 100);
  page.push_back(PDFCharBox{"\r", Rect{110, 100, 0, 0}, 100, 10});
  page.push_back(PDFCharBox{"\n", Rect{110, 100, 0, 0}, 100, 10});
  for (const PDFCharBox& b : word("Harker, a", 50, 88)) {
    page.push_back(b);
  }
  auto found = PageOverlay::matches("Jonathan Harker", page);
  ASSERT_EQ(found.size(), 1u);
  // J is unit 4; 8 letters, the CR LF pair and 6 letters make 16. The single space of the term has
  // to match both break characters, whose zero-sized boxes add no rectangle.
  EXPECT_EQ(found[0].range, (PageOverlay::Range{4, 16}));
  auto rects = PageOverlay::lineRects(found[0].glyphs, page);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_DOUBLE_EQ(rects[0].minX(), 50);  // "Harker", the lower line
  EXPECT_DOUBLE_EQ(rects[0].maxX(), 80);
  EXPECT_DOUBLE_EQ(rects[1].minX(), 70);  // "Jonathan"
  EXPECT_DOUBLE_EQ(rects[1].maxX(), 110);
  EXPECT_LE(rects[0].maxY(), rects[1].minY());
}

TEST(PageOverlayMergeTest, SplitsAtWideGapsOrNot) {
  std::vector<Rect> rects{{0, 0, 10, 10}, {11, 1, 10, 10}, {40, 0, 10, 10}};
  // The gap from 10 to 11 is bridged, the one from 21 to 40 is not unless splitting is off. The
  // merged height runs from 0 to 11 because the second rectangle sits 1 higher.
  EXPECT_EQ(PageOverlay::mergeRects(rects), (std::vector<Rect>{{0, 0, 21, 11}, {40, 0, 10, 10}}));
  EXPECT_EQ(PageOverlay::mergeRects(rects, false), (std::vector<Rect>{{0, 0, 50, 11}}));
}

TEST(PageOverlayMergeTest, DropsTinyAndNonFiniteAndKeepsLinesApart) {
  double inf = std::numeric_limits<double>::infinity();
  std::vector<Rect> rects{{0, 0, 0.05, 10}, {0, 0, inf, 10}, {0, 100, 10, 10}, {0, 0, 10, 10}};
  // Even with splitting off, rectangles 100 apart in y stay separate, and they come out from the
  // bottom up, not in input order.
  EXPECT_EQ(PageOverlay::mergeRects(rects, false),
            (std::vector<Rect>{{0, 0, 10, 10}, {0, 100, 10, 10}}));
  EXPECT_TRUE(PageOverlay::mergeRects({}).empty());
}

TEST(PageOverlayDrawTest, RectOperatorUsesThreeDecimals) {
  EXPECT_EQ(PageOverlay::rectOperator({72, 700.5, 100.25, 12}),
            "72.000 700.500 100.250 12.000 re\n");
}

TEST(PageOverlayDrawTest, RunMarksAreRectanglesUprightAndQuadrilateralsTurned) {
  // "Secret" upright: lineRects' rectangles; turned by a quarter (PDFium boxes of text reading
  // upwards, ink areas along y): one quadrilateral along the baseline.
  std::vector<PDFCharBox> upright;
  std::vector<PDFCharBox> turned;
  for (int i = 0; i < 6; ++i) {
    const std::string text(1, "Secret"[i]);
    upright.push_back(box(text, 100 + 6 * i, 700));
    PDFCharBox t;
    t.text = text;
    const double y = 100 + 6 * i;
    t.ink = Quad{{{402, y}, {402, y + 6}, {391, y + 6}, {391, y}}};
    t.box = t.ink.bounds();
    // Differs from letter to letter, so grouping by baselineY would give six lines; a single
    // quadrilateral shows that the ink areas decide.
    t.baselineY = y;
    t.fontSize = 10;
    turned.push_back(t);
  }
  const PageOverlay::RunMarks flat = PageOverlay::runMarks(upright, upright);
  EXPECT_EQ(flat.rects, PageOverlay::lineRects(upright, upright));
  EXPECT_TRUE(flat.quads.empty());
  const PageOverlay::RunMarks up = PageOverlay::runMarks(turned, turned);
  EXPECT_TRUE(up.rects.empty());
  ASSERT_EQ(up.quads.size(), 1u);
  EXPECT_EQ(up.quads[0].bounds(), (Rect{391, 100, 11, 36}));
}

TEST(PageOverlayDrawTest, QuadOperatorIsAClosedPath) {
  EXPECT_EQ(PageOverlay::quadOperator(Quad{{{1, 2}, {3.5, 2}, {3.5, 4}, {1, 4}}}),
            "1.000 2.000 m 3.500 2.000 l 3.500 4.000 l 1.000 4.000 l h\n");
}

class PageOverlayDocTest : public ::testing::Test {
 protected:
  std::filesystem::path input(const std::string& content) {
    return dir.write("in.pdf", testing::simpleDocument({{content}}));
  }
  std::vector<ObjectHandle> contents(QPDFDocument& doc) {
    return doc.pageContentStreams(*doc.page(0));
  }
  TempDir dir;
};

TEST_F(PageOverlayDocTest, RemoveStyleDrawsNothing) {
  QPDFDocument doc(input("BT /F1 12 Tf 72 700 Td (Hi) Tj ET"));
  ObjectHandle page = *doc.page(0);
  // Kept to show that the page is left alone: with nothing to draw, /Contents must not even be
  // wrapped.
  ObjectID before = doc.objectID(*doc.get(page, "/Contents"));
  EXPECT_EQ(PageOverlay::appendOverlay(doc, page, {{0, 0, 5, 5}}, TextRedactionStyle::remove,
                                       BarTone::black),
            0);
  EXPECT_EQ(PageOverlay::appendOverlay(doc, page, {}, TextRedactionStyle::blackBar, BarTone::black),
            0);
  EXPECT_EQ(doc.objectID(*doc.get(page, "/Contents")), before);
}

TEST_F(PageOverlayDocTest, OutlinedBoxesComeLastWithThePageIsolated) {
  QPDFDocument doc(input("BT /F1 12 Tf 72 700 Td (Hi) Tj ET"));
  ObjectHandle page = *doc.page(0);
  ObjectID original = doc.objectID(contents(doc)[0]);
  EXPECT_EQ(PageOverlay::appendOverlay(doc, page, {{10, 20, 30, 4}, {0, 0, 1, 1}},
                                       TextRedactionStyle::outlinedBlank, BarTone::black),
            2);
  auto streams = contents(doc);
  // The page's own stream stays the same object between a q and a Q, so its graphics state ends
  // before the overlay starts. The newline before Q keeps it off the last token of a stream
  // without a final line break.
  ASSERT_EQ(streams.size(), 4u);
  EXPECT_EQ(doc.streamData(streams[0]), "q\n");
  EXPECT_EQ(doc.objectID(streams[1]), original);
  EXPECT_EQ(doc.streamData(streams[2]), "\nQ\n");
  // The fill covers the full box and the outline is moved in by half its 0.7 width: 10.35, and 30
  // - 0.7 = 29.3. For the 1 by 1 box the inset is held to 0.25, which leaves 0.5 by 0.5 to stroke.
  EXPECT_EQ(doc.streamData(streams[3]),
            "q\n"
            "1 1 1 rg\n10.000 20.000 30.000 4.000 re\nf\n"
            "0.5 G\n0.7 w\n10.350 20.350 29.300 3.300 re\nS\n"
            "1 1 1 rg\n0.000 0.000 1.000 1.000 re\nf\n"
            "0.5 G\n0.7 w\n0.250 0.250 0.500 0.500 re\nS\n"
            "Q\n");
}

TEST_F(PageOverlayDocTest, QuadrilateralsFollowTheRectangles) {
  QPDFDocument doc(input("BT /F1 12 Tf 72 700 Td (Hi) Tj ET"));
  ObjectHandle page = *doc.page(0);
  const Quad turned{{{10, 10}, {10, 30}, {6, 30}, {6, 10}}};  // reading upwards
  EXPECT_EQ(PageOverlay::appendOverlay(doc, page, {{1, 2, 3, 4}}, {turned},
                                       TextRedactionStyle::blackBar, BarTone::black),
            2);
  // Both shapes share one q and Q, and each sets its own colour. The return value of 2 counts
  // marks of both kinds.
  EXPECT_EQ(doc.streamData(contents(doc).back()),
            "q\n0.000 g\n1.000 2.000 3.000 4.000 re\nf\n"
            "0.000 g\n10.000 10.000 m 10.000 30.000 l 6.000 30.000 l 6.000 10.000 l h\nf\nQ\n");
  QPDFDocument outlined(input("BT /F1 12 Tf 72 700 Td (Hi) Tj ET"));
  EXPECT_EQ(PageOverlay::appendOverlay(outlined, *outlined.page(0), {}, {turned},
                                       TextRedactionStyle::outlinedBlank, BarTone::black),
            1);
  // Each corner moves 0.35 inwards in both directions: x from 10 to 9.65 and from 6 to 6.35, y
  // from 10 to 10.35 and from 30 to 29.65.
  EXPECT_EQ(outlined.streamData(contents(outlined).back()),
            "q\n1 1 1 rg\n10.000 10.000 m 10.000 30.000 l 6.000 30.000 l 6.000 10.000 l h\nf\n"
            "0.5 G\n0.7 w\n9.650 10.350 m 9.650 29.650 l 6.350 29.650 l 6.350 10.350 l h\nS\nQ\n");
}

TEST_F(PageOverlayDocTest, BarToneAndMissingContents) {
  auto path = dir.write("blank.pdf", testing::simpleDocument({{""}}));
  QPDFDocument doc(path);
  ObjectHandle page = *doc.page(0);
  doc.removeKey(page, "/Contents");
  EXPECT_EQ(PageOverlay::appendOverlay(doc, page, {{1, 2, 3, 4}}, TextRedactionStyle::blackBar,
                                       BarTone::darkGray),
            1);
  auto streams = contents(doc);
  // With no /Contents there is nothing to wrap, so the overlay is the sole stream.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(doc.streamData(streams[0]), "q\n0.250 g\n1.000 2.000 3.000 4.000 re\nf\nQ\n");
}

TEST_F(PageOverlayDocTest, UnbalancedPageStateCannotMoveOrClipTheBar) {
  // The page leaves a half-scale cm and a clip to a small square in force.
  auto path = input("q 0.5 0 0 0.5 0 0 cm 0 0 50 50 re W n");
  {
    QPDFDocument doc(path);
    PageOverlay::appendOverlay(doc, *doc.page(0), {{300, 400, 100, 50}},
                               TextRedactionStyle::blackBar, BarTone::black);
    doc.write(dir.path() / "out.pdf");
  }
  auto image = testing::renderGray(dir.path() / "out.pdf", 1);
  if (!image.valid()) {
    GTEST_SKIP() << "pdftoppm (poppler-utils) not available";
  }
  // The middle of the bar, 300..400 by 400..450. A bar that was scaled or clipped by the page's
  // state would miss this pixel.
  auto inside = testing::pixelOf(350, 425, 792);
  // Where the middle would land at half scale, 350 / 2 and 425 / 2 rounded down.
  auto halfScale = testing::pixelOf(175, 212, 792);
  EXPECT_EQ(image.at(inside[0], inside[1]), 0);
  EXPECT_EQ(image.at(halfScale[0], halfScale[1]), 255);
}

}  // namespace
}  // namespace velkano
