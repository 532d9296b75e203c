/*
 * Drives the editor that removes glyphs under given polygons from PDF content streams, and checks
 * the rewritten operators, counts, text state and boxes. A content string goes through
 * editContent, which builds a one-page file around it, to editPage, and comes back as a PageRun
 * that the tests read. The rotation cases call editPage directly, write the document and compare
 * input and output through PDFium character boxes and poppler renders.
 */
#include "region/region_text_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "region/region_text_support.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;
using Polygon = RegionTextEditor::Polygon;

const std::string kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

Polygon box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A one-page document whose /F1 is `font` (object text) and whose content is `content`.
std::string fontDocument(const std::string& font, const std::string& content) {
  return testing::simpleDocument(
      {SimplePage{content, "<< /Font << /F1 " + font + " >> >>", "[0 0 612 792]", ""}});
}

// Runs the editor over every content stream of page 0 of an open document.
struct PageRun {
  std::vector<RegionTextEditor::StreamEdit> edits;
  // Passed on from stream to stream, because the content streams of a page read as one sequence: a
  // font set in the first still holds in the second.
  RegionTextState state = RegionTextState::initial();
  RegionTextEditor::FontSet matched;
  RegionTextEditor::FontMap touched;
  // Page-space boxes of the removed glyphs; the rotation test takes them as the only areas where
  // the render may differ.
  std::vector<Rect> boxes;
};

// `clear` asks for invisible text to be removed wherever it stands, even with no polygon.
PageRun editPage(QPDFDocument& doc, const std::vector<Polygon>& polygons, bool clear = false) {
  PageRun run;
  ObjectHandle page = *doc.page(0);
  OptHandle resources = doc.get(page, "/Resources");
  for (ObjectHandle stream : doc.pageContentStreams(page)) {
    Bytes data = doc.streamData(stream).value_or("");
    RegionTextEditor::StreamEdit edit = RegionTextEditor::edit(
        data, resources, doc, polygons, run.state, run.matched, run.touched, run.boxes, clear);
    // An unchanged stream keeps its original bytes in the document, although the editor returns a
    // re-serialized copy of it as well.
    if (edit.changed) {
      doc.replaceStreamData(stream, edit.data);
    }
    run.edits.push_back(std::move(edit));
  }
  return run;
}

// Edits one content string shown with Helvetica as /F1.
PageRun editContent(const std::string& content,
                    const std::vector<Polygon>& polygons,
                    bool clear = false,
                    const std::string& font = kHelvetica) {
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", fontDocument(font, content)));
  return editPage(doc, polygons, clear);
}

TEST(RegionTextEditorTest, EmptyStreamGivesEmptyData) {
  PageRun run = editContent("", {box(0, 0, 612, 792)});
  ASSERT_EQ(run.edits.size(), 1u);
  EXPECT_EQ(run.edits[0].data, "");
  EXPECT_FALSE(run.edits[0].changed);
  EXPECT_EQ(run.edits[0].removedGlyphs, 0);
  EXPECT_TRUE(run.boxes.empty());
}

// Rewrites of the four show operators when one glyph lies inside the region. Helvetica's
// "A" is 667 thousandths wide; the region covers the second glyph at 12 points from x 80.
TEST(RegionTextEditorTest, ShowOperatorsBecomeArrayShows) {
  // A removed glyph becomes a TJ number, which is subtracted from the position, so a negative one
  // moves forward by the width that went. The " operator is split into Tw, Tc and T* before the
  // array. With its Tc of 1 the glyph advanced 12 * 0.667 + 1 = 9.004 points, and 9.004 / 12 *
  // 1000 gives 750.333.
  struct Case {
    std::string show;
    std::string expected;
  } cases[] = {
      {"(AA) Tj", "[ <41> -667 ]\nTJ"},
      {"[(A) (A)] TJ", "[ (A) -667 ]\nTJ"},
      {"(AA) '", "T*\n[ <41> -667 ]\nTJ"},
      {"2 1 (AA) \"", "2\nTw\n1\nTc\nT*\n[ <41> -750.333 ]\nTJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    // Both quote operators first move down a line. Starting 14 higher with a leading of 14 brings
    // their baseline back to 700, where the region expects it.
    std::string prefix = c.show.back() == 'J' || c.show.back() == 'j' ? "" : "0 14 Td 14 TL ";
    PageRun run =
        editContent("BT /F1 12 Tf 72 700 Td " + prefix + c.show + " ET", {box(81, 680, 84, 720)});
    ASSERT_EQ(run.edits.size(), 1u);
    EXPECT_TRUE(run.edits[0].changed);
    EXPECT_EQ(run.edits[0].removedGlyphs, 1);
    EXPECT_NE(run.edits[0].data.find(c.expected), std::string::npos) << run.edits[0].data;
    EXPECT_EQ(run.matched.size(), 1u);
    EXPECT_EQ(run.touched.size(), 1u);
    ASSERT_EQ(run.boxes.size(), 1u);
    // The first A ends at 72 + 8.004 = 80.004; in the " case its character spacing of 1 pushes the
    // second A on to 81.004.
    EXPECT_NEAR(run.boxes[0].x, 72 + 12 * 0.667 + (c.show.back() == '"' ? 1 : 0), 1e-9);
  }
}

TEST(RegionTextEditorTest, ArrayKeepsTheDisplacementBetweenStrings) {
  // A at 72..80.004, then -500 moves 6 points, B from 86.004.
  PageRun run = editContent("BT /F1 12 Tf 72 700 Td [(A) -500 (B)] TJ ET", {box(87, 690, 90, 710)});
  ASSERT_EQ(run.edits[0].removedGlyphs, 1);
  // The -500 stays as it was written, and the advance of B, 667 as well, follows as a number of
  // its own, so anything shown after it would not shift.
  EXPECT_NE(run.edits[0].data.find("[ (A) -500 -667 ]\nTJ"), std::string::npos)
      << run.edits[0].data;
}

TEST(RegionTextEditorTest, ShowWithoutLossIsCopied) {
  PageRun run = editContent("BT /F1 12 Tf 72 700 Td (AB) Tj ET", {box(300, 300, 310, 310)});
  EXPECT_FALSE(run.edits[0].changed);
  // The returned data has one token on each line even when nothing was removed; only `changed`
  // tells whether it needs to be written back.
  EXPECT_EQ(run.edits[0].data, "BT\n/F1\n12\nTf\n72\n700\nTd\n(AB)\nTj\nET");
}

// Where the second "A" of a two-glyph show is placed after the state operators, found by a
// region one point wide at x = `probe` that removes exactly the glyph it meets.
std::int64_t removedAt(const std::string& setup, double probeX, double probeY) {
  PageRun run = editContent("BT /F1 10 Tf " + setup + " (AA) Tj ET",
                            {box(probeX, probeY, probeX + 0.5, probeY + 0.5)});
  return run.edits[0].removedGlyphs;
}

TEST(RegionTextEditorTest, TextStateOperatorsMoveTheGlyphs) {
  // Helvetica "A" at 10 points is 6.67 wide.
  EXPECT_EQ(removedAt("100 100 Td", 101, 101), 1);
  EXPECT_EQ(removedAt("50 Tz 100 100 Td", 105, 101), 1);  // tz 0.5: second A at 103.3
  EXPECT_EQ(removedAt("50 Tz 100 100 Td", 110, 101), 0);  // ends at 106.7
  EXPECT_EQ(removedAt("5 Tc 100 100 Td", 110, 101), 0);   // gap 106.67 .. 111.67
  EXPECT_EQ(removedAt("5 Tc 100 100 Td", 112, 101), 1);
  EXPECT_EQ(removedAt("20 Ts 100 100 Td", 101, 99), 0);        // raised by 20: box 98 .. 108
  EXPECT_EQ(removedAt("20 Ts 100 100 Td", 101, 119), 1);       // raised box from about 118
  // TD sets the leading to 14 as well as moving, so T* drops the same distance again. The probe at
  // y 87 would meet a glyph whose baseline had stopped at 86.
  EXPECT_EQ(removedAt("100 100 Td 0 -14 TD T*", 101, 73), 1);  // 100 - 14 - 14 = 72
  EXPECT_EQ(removedAt("100 100 Td 0 -14 TD T*", 101, 87), 0);
  EXPECT_EQ(removedAt("20 TL 100 100 Td T*", 101, 81), 1);
  EXPECT_EQ(removedAt("1 0 0 1 50 0 Tm 2 0 0 2 0 0 cm", 101, 1), 1);  // A at 100 .. 113
  EXPECT_EQ(removedAt("0 Tz 100 100 Td", 100.1, 101), 0);             // degenerate: stays
  EXPECT_EQ(removedAt("/F1 0 Tf 100 100 Td", 100.1, 100.1), 0);
}

TEST(RegionTextEditorTest, WordSpacingOnlyAfterOneByteSpace) {
  // "A A": with 10 Tw the last A starts at 100 + 6.67 + 2.78 + 10 = 119.45.
  PageRun spaced =
      editContent("BT /F1 10 Tf 10 Tw 100 100 Td (A A) Tj ET", {box(119.6, 101, 120, 102)});
  // Without the word spacing the last A would cover 109.45 to 116.12, and the region at 119.6
  // would miss it.
  EXPECT_EQ(spaced.edits[0].removedGlyphs, 1);
  PageRun unspaced = editContent("BT /F1 10 Tf 10 Tw 100 100 Td (AxA) Tj ET",
                                 {box(116, 101, 117, 102)});  // x is 5 wide: A at 111.67
  // Had the 10 been added after x, the last A would start at 121.67, to the right of the region.
  EXPECT_EQ(unspaced.edits[0].removedGlyphs, 1);
}

TEST(RegionTextEditorTest, SaveAndRestoreGraphicsButNotTextMatrices) {
  // The leading Q has no saved state to return to and must leave the state as it is. Everything
  // between q and the second Q is undone, so the values below are those of a fresh state.
  PageRun run =
      editContent("Q q 2 0 0 2 0 0 cm /F1 30 Tf 5 Tc 50 Tz 7 TL 3 Ts 3 Tr Q BT 10 10 Td ET", {});
  const RegionTextState& s = run.state;
  EXPECT_TRUE(s.graphics.ctm.isIdentity());
  EXPECT_EQ(s.graphics.font, nullptr);
  EXPECT_EQ(s.graphics.fontSize, 12);
  EXPECT_EQ(s.graphics.tc, 0);
  // Horizontal scaling is held as a factor, so 1 is 100 percent and 50 Tz would be 0.5.
  EXPECT_EQ(s.graphics.tz, 1);
  EXPECT_EQ(s.graphics.tl, 0);
  EXPECT_EQ(s.graphics.ts, 0);
  EXPECT_EQ(s.graphics.renderMode, 0);
  EXPECT_TRUE(s.stack.empty());
  // A q left open stays on the stack and the text matrix survives the end of the stream, so the
  // next stream of a page can go on from both.
  PageRun open = editContent("q BT 1 0 0 1 5 6 Tm", {});
  EXPECT_EQ(open.state.stack.size(), 1u);
  EXPECT_EQ(open.state.tm, AffineTransform::translation(5, 6));
}

TEST(RegionTextEditorTest, GlyphBoxFollowsAscentAndDescent) {
  // At size 1000 from the origin, page units equal glyph units. A zero ascent gives way to 800 and
  // a zero descent to -200; where the ascent does not exceed the descent, the box is 1 unit high,
  // 400 to 401, which keeps it from being empty.
  struct Case {
    std::string metrics;
    double minY, maxY;
  } cases[] = {
      {"/Ascent 0 /Descent -300", -300, 800},
      {"/Ascent 500 /Descent 0", -200, 500},
      {"/Ascent 400 /Descent 400", 400, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metrics);
    std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Crafted /FirstChar 65 /LastChar 65 "
        "/Widths [600] /FontDescriptor << /Type /FontDescriptor /FontName /Crafted /Flags 32 " +
        c.metrics + " >> >>";
    PageRun run = editContent("BT /F1 1000 Tf 3 Tr (A) Tj ET", {}, true, font);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(run.boxes[0].minY(), c.minY);
    EXPECT_DOUBLE_EQ(run.boxes[0].maxY(), c.maxY);
    EXPECT_DOUBLE_EQ(run.boxes[0].width, 600);
  }
}

TEST(RegionTextEditorTest, ZeroWidthGlyphInsideRegionIsRemoved) {
  // "A" is 0 wide (a combining mark); 5 Tc puts "B" at 77. The region meets only the mark.
  std::string font =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 "
      "/Widths [0 600] >>";
  PageRun run = editContent("BT /F1 12 Tf 5 Tc 72 700 Td (AB) Tj ET", {box(70, 698, 72.005, 702)},
                            false, font);
  ASSERT_EQ(run.edits[0].removedGlyphs, 1);
  // The mark has no width, so the number holds just the character spacing: 5 / 12 * 1000 =
  // 416.667. That keeps B at 77.
  EXPECT_NE(run.edits[0].data.find("[ -416.667 <42> ]"), std::string::npos) << run.edits[0].data;
}

TEST(RegionTextEditorTest, InvisibleTextIsClearedOnRequest) {
  PageRun cleared = editContent("BT /F1 12 Tf 3 Tr 72 700 Td (ABC) Tj ET", {}, true);
  EXPECT_EQ(cleared.edits[0].removedGlyphs, 3);
  EXPECT_EQ(cleared.edits[0].clearedInvisibleGlyphs, 3);
  EXPECT_EQ(cleared.boxes.size(), 3u);
  EXPECT_FALSE(cleared.edits[0].unremovedInvisibleText);

  PageRun kept = editContent("BT /F1 12 Tf 3 Tr 72 700 Td (ABC) Tj ET", {}, false);
  EXPECT_EQ(kept.edits[0].removedGlyphs, 0);

  // A region still removes invisible glyphs without `clear`, but they do not count as cleared;
  // here only the A at 72 to 80 is met.
  PageRun tested = editContent("BT /F1 12 Tf 3 Tr 72 700 Td (ABC) Tj ET", {box(73, 699, 74, 701)});
  EXPECT_EQ(tested.edits[0].removedGlyphs, 1);
  EXPECT_EQ(tested.edits[0].clearedInvisibleGlyphs, 0);

  // Without a usable font, because no Tf was given or /F9 is not in the resources, the glyphs
  // cannot be placed. The show is copied and the flag reports the invisible text left behind.
  for (const std::string& content : {std::string("BT 7 Tr 72 700 Td (ABC) Tj ET"),
                                     std::string("BT /F9 12 Tf 7 Tr (ABC) Tj ET")}) {
    PageRun stayed = editContent(content, {}, true);
    EXPECT_TRUE(stayed.edits[0].unremovedInvisibleText) << content;
    EXPECT_EQ(stayed.edits[0].removedGlyphs, 0);
    EXPECT_NE(stayed.edits[0].data.find("(ABC)\nTj"), std::string::npos);
  }
}

TEST(RegionTextEditorTest, MalformedShowsChangeNothing) {
  Polygon everything = box(-1000, -1000, 2000, 2000);
  PageRun notArray = editContent("BT /F1 12 Tf 72 700 Td (AB) TJ ET", {everything});
  EXPECT_EQ(notArray.edits[0].removedGlyphs, 0);
  // A " with two operands neither spaces nor moves; a ' without a font still moves.
  PageRun shortQuote = editContent("BT /F1 12 Tf 14 TL 1 (A) \" ET", {everything});
  EXPECT_EQ(shortQuote.edits[0].removedGlyphs, 0);
  EXPECT_EQ(shortQuote.state.tm, AffineTransform::identity());
  EXPECT_EQ(shortQuote.state.graphics.tc, 0);
  // Both quotes move down by 14, yet the second BT resets the matrix, so the result is -14 and not
  // -28.
  PageRun noFont = editContent("BT 14 TL (A) ' ET BT 14 TL (A) '", {everything});
  EXPECT_EQ(noFont.state.tm, AffineTransform::translation(0, -14));
}

// Content marked /OC goes from BDC to EMC even with no region given. The resources hold no entry
// for /L1, so the tag itself is enough.
TEST(RegionTextEditorTest, OptionalContentIsLeftOut) {
  PageRun run = editContent("/OC /L1 BDC BT /F1 12 Tf (A) Tj ET EMC BT (B) Tj ET", {});
  EXPECT_EQ(run.edits[0].data.find("(A)"), std::string::npos);
  EXPECT_NE(run.edits[0].data.find("(B)"), std::string::npos);
}

// The region over text at each page rotation, through a rotating cm, with every text-state
// operator in play and the four show operators: the words under the regions go, every other
// glyph keeps its box, and the render outside the removed glyphs does not change.
class RotatedTextTest : public ::testing::TestWithParam<int> {};

// Each matrix turns the text against the page rotation, so the lines read upright when shown. The
// " operator also changes the word and character spacing to 3 and 0.25 for the line after it.
std::string rotatedContent(int rotate) {
  const char* matrix = rotate == 0     ? "1 0 0 1 100 500"
                       : rotate == 90  ? "0 1 -1 0 400 150"
                       : rotate == 180 ? "-1 0 0 -1 450 500"
                                       : "0 -1 1 0 200 600";
  return std::string("q ") + matrix +
         " cm BT /F1 12 Tf 14 TL 0.5 Tc 2 Tw 90 Tz 1.5 Ts 0 0 Td\n"
         "(alpha beta gamma) Tj\n"
         "(delta HIDDEN epsilon) '\n"
         "3 0.25 (iota MASKED kappa) \"\n"
         "0 -14 TD [(lambda) -300 (SECRET) -200 (mu)] TJ\n"
         "ET Q";
}

// The page-space box of `word` in PDFium's characters of page 0, shrunk by 0.3.
Rect wordBox(const std::vector<PDFCharBox>& chars, const std::string& word) {
  for (std::size_t start = 0; start + word.size() <= chars.size(); ++start) {
    bool match = true;
    for (std::size_t i = 0; i < word.size() && match; ++i) {
      match = chars[start + i].text == std::string(1, word[i]);
    }
    if (match) {
      Rect r = Rect::null();
      for (std::size_t i = 0; i < word.size(); ++i) {
        r = r.unionWith(chars[start + i].box);
      }
      return r.insetBy(0.3, 0.3);
    }
  }
  return Rect::null();
}

TEST_P(RotatedTextTest, WordsUnderRegionsGoAndTheRestStays) {
  int rotate = GetParam();
  TempDir dir;
  SimplePage page{rotatedContent(rotate), "", "[0 0 612 792]", "/Rotate " + std::to_string(rotate)};
  auto input = dir.write("in.pdf", testing::simpleDocument({page}));
  auto output = dir.path() / "out.pdf";
  std::vector<PDFCharBox> before = PDFiumVerifier::charBoxes(input).at(0);

  const std::vector<std::string> targets = {"beta", "HIDDEN", "MASKED", "SECRET"};
  std::vector<Polygon> polygons;
  for (const std::string& word : targets) {
    Rect r = wordBox(before, word);
    ASSERT_FALSE(r.isNull()) << word;
    polygons.push_back(box(r.minX(), r.minY(), r.maxX(), r.maxY()));
  }
  std::vector<Rect> removedBoxes;
  {
    QPDFDocument doc(input);
    PageRun run = editPage(doc, polygons);
    EXPECT_EQ(run.edits[0].removedGlyphs, 4 + 6 + 6 + 6);
    removedBoxes = run.boxes;
    doc.write(output);
  }

  std::string text = testing::popplerText(output);
  for (const std::string& word : targets) {
    EXPECT_EQ(text.find(word), std::string::npos) << word;
  }
  for (const std::string& word :
       {"alpha", "gamma", "delta", "epsilon", "iota", "kappa", "lambda", "mu"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }

  // Every remaining character keeps its box; exactly the target letters are gone.
  auto isTargetLetter = [&](const PDFCharBox& c) {
    // The regions were shrunk by 0.3, so they are grown back before the centre of a letter is
    // tested against them.
    for (const Polygon& polygon : polygons) {
      Rect r = Rect::fromEdges(polygon[0].x, polygon[0].y, polygon[2].x, polygon[2].y);
      if (r.insetBy(-0.3, -0.3).contains(Point{c.box.midX(), c.box.midY()})) {
        return true;
      }
    }
    return false;
  };
  std::vector<PDFCharBox> kept;
  for (const PDFCharBox& c : before) {
    // Spaces and line breaks are left out on both sides, because PDFium can generate them from
    // gaps between glyphs, and a removal changes those gaps.
    if (c.text != " " && c.text != "\r" && c.text != "\n" && !isTargetLetter(c)) {
      kept.push_back(c);
    }
  }
  std::vector<PDFCharBox> after;
  std::vector<std::vector<PDFCharBox>> outputChars = PDFiumVerifier::charBoxes(output);
  ASSERT_EQ(outputChars.size(), 1u);
  for (const PDFCharBox& c : outputChars[0]) {
    if (c.text != " " && c.text != "\r" && c.text != "\n") {
      after.push_back(c);
    }
  }
  ASSERT_EQ(after.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(after[i].text, kept[i].text) << i;
    EXPECT_TRUE(testing::sameBox(after[i].box, kept[i].box)) << kept[i].text << " " << i;
  }

  testing::GrayImage original = testing::renderGray(input, 0);
  testing::GrayImage edited = testing::renderGray(output, 0);
  ASSERT_GT(original.width, 0);
  // changedOutside answers -1 when the renders differ in size, which fails this check and the next
  // one.
  EXPECT_EQ(testing::changedOutside(original, edited, removedBoxes, 612, 792, rotate), 0);
  // With no area allowed, some pixels have to differ; this proves that the render shows the edit
  // at all.
  EXPECT_EQ(testing::changedOutside(original, edited, {}, 612, 792, rotate) > 0, true);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotatedTextTest, ::testing::Values(0, 90, 180, 270));

}  // namespace
}  // namespace velkano
