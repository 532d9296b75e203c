/*
 * Tests the pass that cuts a document's fonts down to what its content still shows, first in
 * process and then through the velkano-dev command line. The unit tests write small PDFs as text
 * with PdfBuilder, open them in a fixture, run PrecisionFontOptimizer::optimize on that document
 * and read the changed dictionaries and streams back from it. Object numbers returned by the
 * builder serve both as references inside the PDF text and as the IDs of the matched fonts. The
 * end-to-end tests run the erase command on a file and judge the result by its log, extracted
 * text, rendered pixels and qpdf.
 */
#include "precision/precision_font_optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "font_test_support.h"
#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/to_unicode_parser.h"
#include "poppler_render.h"
#include "precision/cff_subsetter.h"
#include "precision/cff_tables.h"
#include "precision/page_overlay.h"
#include "precision/truetype_subsetter.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using fonttest::CffFont;
using fonttest::TrueTypeFont;
using testing::PdfBuilder;
using testing::TempDir;

using namespace std::string_literals;

std::string ref(int n) {
  return PdfBuilder::ref(n);
}

// A standard font with no embedded program, for tests that look only at whether a font dictionary
// stays, goes or is replaced.
constexpr const char* kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A one-page document: `resources` is the page's /Resources text.
std::string onePage(PdfBuilder& b,
                    const std::string& resources,
                    const std::string& content,
                    const std::string& pageExtra = "") {
  int c = b.addStream("", content);
  // The page names its parent and the parent lists the page, so the parent's number has to exist
  // before either dictionary can be written.
  int pages = b.reserve();
  // The 612 by 792 size is also what pdfiumGray and the default page height of pixelChanges
  // assume. `pageExtra` is pasted straight after the content reference, so it needs its own
  // leading space.
  int page = b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources " +
                   resources + " /Contents " + ref(c) + pageExtra + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
}

// A composite font over a descendant with `descendantExtra` (e.g. the program entry).
int type0Font(PdfBuilder& b,
              const std::string& encoding,
              const std::string& descendantSubtype,
              const std::string& descriptorExtra,
              const std::string& fontExtra = "",
              const std::string& descendantExtra = "") {
  // The three objects are added from the inside out, because an outer one can only refer to a
  // number that has already been handed out.
  int descriptor = b.add(
      "<< /Type /FontDescriptor /FontName /T /Flags 32 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " +
      descriptorExtra + " >>");
  int cid = b.add("<< /Type /Font /Subtype " + descendantSubtype +
                  " /BaseFont /T /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                  "/Supplement 0 >> /FontDescriptor " +
                  ref(descriptor) + " /DW 600 " + descendantExtra + " >>");
  // The number returned is the outer Type 0 font's. That is the one a matched set holds and an
  // outcome reports, not the descendant's.
  return b.add("<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding " + encoding +
               " /DescendantFonts [" + ref(cid) + "] " + fontExtra + " >>");
}

// Ten simple glyphs of distinct sizes.
std::string tenGlyphFont() {
  // Glyph g is built with argument 10 + g, so the outlines can be told apart. The composite fonts
  // below show CIDs, so this character map does not choose their glyphs.
  TrueTypeFont font;
  for (int g = 0; g < 10; ++g) {
    font.glyphs.push_back(TrueTypeFont::simpleGlyph(10 + g));
  }
  font.cmap = {{65, 3}, {66, 5}, {67, 7}};
  return font.build();
}

// Reads `loca` as 4-byte offsets, so the font must use the long format. Glyph i has an outline
// when offset i + 1 lies beyond offset i. The table holds one offset more than there are glyphs:
// ten glyphs take 44 bytes, and the last pair read starts at byte 36, for glyph 9.
std::set<std::size_t> glyphsWithOutlines(const std::string& font) {
  const std::string loca = fonttest::tableOf(font, "loca");
  std::set<std::size_t> out;
  for (std::size_t i = 0; i + 8 <= loca.size(); i += 4) {
    if (fonttest::be32(loca, i + 4) > fonttest::be32(loca, i)) {
      out.insert(i / 4);
    }
  }
  return out;
}

// Follows the file's own chain: byte 2 gives the header size, where the name index starts, the Top
// DICT index comes right after it, and its CharStrings operand is an offset from the start of the
// file. Nothing is checked on the way, so the program has to be well formed. The strings returned
// are copies in glyph order.
std::vector<std::string> charStringsOf(const std::string& cff) {
  auto names = CFFSubsetter::readIndex(cff, static_cast<unsigned char>(cff.at(2)));
  auto top = CFFSubsetter::readIndex(cff, names->end);
  auto dict = CFFSubsetter::parseDict(top->objects.at(0));
  auto at = CFFSubsetter::operand(*dict, CFFSubsetter::opCharStrings, 0);
  auto index = CFFSubsetter::readIndex(cff, static_cast<std::size_t>(*at));
  return {index->objects.begin(), index->objects.end()};
}

// Turns a builder number into the ID that optimize takes and reports, with generation 0.
ObjectID id(int n) {
  return ObjectID::indirect(n, 0);
}

// Holds one open document at a time. A test calls open first, since the other helpers read through
// `doc`, and they dereference lookups unchecked, so an entry they name has to exist.
class FontOptimizerTest : public ::testing::Test {
 protected:
  QPDFDocument& open(const std::string& bytes) {
    // The counter gives a new file name per call. Tests that open documents in a loop still hold
    // the previous one while the next is written and loaded, so reusing a name would overwrite a
    // file in use.
    doc =
        std::make_unique<QPDFDocument>(dir.write("in" + std::to_string(++opened) + ".pdf", bytes));
    return *doc;
  }
  // Asks for the page's own entry. The test with resources on the page tree goes through
  // getInherited instead.
  ObjectHandle pageResources() { return *doc->get(*doc->page(0), "/Resources"); }
  ObjectHandle pageFonts() { return *doc->get(pageResources(), "/Font"); }
  ObjectHandle pageFont(const std::string& key) { return *doc->get(pageFonts(), key); }
  // A missing dictionary gives the same empty list as an empty one, so tests that expect no keys
  // accept both. The expected lists are written in sorted order.
  std::vector<std::string> keysOf(OptHandle dict) {
    return dict ? doc->keys(*dict) : std::vector<std::string>{};
  }
  // The descendant's descriptor entry `key` of the composite font `name`.
  ObjectHandle program(const std::string& name, const std::string& key = "/FontFile2") {
    ObjectHandle cid = *doc->arrayItem(*doc->get(pageFont(name), "/DescendantFonts"), 0);
    return *doc->get(*doc->get(cid, "/FontDescriptor"), key);
  }

  // Declared before `doc`, so it is destroyed after it and the document is released while its
  // directory still exists.
  TempDir dir;
  int opened = 0;
  std::unique_ptr<QPDFDocument> doc;
};

// --- ToUnicode ------------------------------------------------------------------------

TEST(ToUnicodeCMapTest, WritesTheFixedTextWithOneBfcharBlock) {
  // The text is compared byte for byte, so line breaks and operator order count too. Entries come
  // out in code order because the argument is an ordered map.
  const std::string expected =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n"
      "2 beginbfchar\n<0003> <0061>\n<0010> <0062>\nendbfchar\n"
      "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  EXPECT_EQ(PrecisionFontOptimizer::toUnicodeCMap({{3, "a"}, {0x10, "b"}}), expected);
}

TEST(ToUnicodeCMapTest, SurrogatePairsLigaturesAndEmptyBlocks) {
  // Cuts out the part between the code space block and `endcmap`, so the cases need only state the
  // bfchar block. The 18 is the length of the marker with its line break.
  auto body = [](const std::map<int, std::string>& entries) {
    std::string text = PrecisionFontOptimizer::toUnicodeCMap(entries);
    auto start = text.find("endcodespacerange\n") + 18;
    return text.substr(start, text.find("endcmap") - start);
  };
  // U+1F600 lies above the 16-bit range. Less 0x10000 it is 0xF600, whose upper ten bits give D83D
  // and lower ten bits DE00.
  EXPECT_EQ(body({{0x41, "\xF0\x9F\x98\x80"}}), "1 beginbfchar\n<0041> <D83DDE00>\nendbfchar\n");
  // The highest two-byte code, with a text of two characters: one code maps to two UTF-16 units
  // written in a row.
  EXPECT_EQ(body({{0xFFFF, "fi"}}), "1 beginbfchar\n<FFFF> <00660069>\nendbfchar\n");
  // With no entries the block stays, with a count of 0 and an empty line, so the map keeps its
  // structure.
  EXPECT_EQ(body({}), "0 beginbfchar\n\nendbfchar\n");
}

TEST_F(FontOptimizerTest, SharedToUnicodeStreamIsRewrittenOnceForTheUnionOfShownCodes) {
  PdfBuilder b;
  // One stream serves both fonts and maps three codes: 0003 to a, 0010 to b and 0020 to c.
  int map = b.addStream("",
                        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "3 beginbfchar <0003> <0061> <0010> <0062> <0020> <0063> endbfchar");
  std::string extra = "/ToUnicode " + ref(map);
  int f1 = type0Font(b, "/Identity-H", "/CIDFontType2", "", extra);
  int f2 = type0Font(b, "/Identity-H", "/CIDFontType2", "", extra);
  // An odd last byte is no code; text in an optional-content section keeps nothing.
  open(onePage(b, "<< /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) + " >> >>",
               "BT /F1 12 Tf <000300> Tj /F2 12 Tf [<0010>] TJ "
               "/OC /L BDC /F1 12 Tf <0020> Tj EMC ET"));
  // No font is matched here, yet the map is still cut down: that step does not depend on the
  // matched set.
  PrecisionFontOptimizer::optimize(*doc, {});
  // Code 0010 is shown only in F2, so finding it through F1 proves that the codes of both fonts
  // were joined before the stream was written. Code 0020 is gone because it appears only in the
  // optional-content section.
  EXPECT_EQ(doc->streamData(*doc->get(pageFont("/F1"), "/ToUnicode")),
            PrecisionFontOptimizer::toUnicodeCMap({{3, "a"}, {0x10, "b"}}));
}

// Codes count in the fonts of the resources each stream draws with: a page's inherited from
// the page tree, and a form's without resources of its own those of every page that names it
// (here two pages name the same such form with different fonts under one name).
TEST_F(FontOptimizerTest, CodesCountThroughTheResourcesEachStreamDrawsWith) {
  PdfBuilder b;
  const std::string cmap =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "3 beginbfchar <0003> <0061> <0010> <0062> <0020> <0063> endbfchar";
  // The two fonts get separate ToUnicode streams with the same text, so their maps can end up
  // different and show which codes were counted for which font.
  const int tree =
      type0Font(b, "/Identity-H", "/CIDFontType2", "", "/ToUnicode " + ref(b.addStream("", cmap)));
  const int own =
      type0Font(b, "/Identity-H", "/CIDFontType2", "", "/ToUnicode " + ref(b.addStream("", cmap)));
  // Without /Resources, the /F1 in this form means whatever the page drawing it calls /F1.
  int form =
      b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "BT /F1 12 Tf <0020> Tj ET");
  int pages = b.reserve();
  // This page has no /Resources entry, so its /F1 and /Fm come from the page tree node set below.
  int inherits =
      b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
            ref(b.addStream("", "BT /F1 12 Tf <0003> Tj ET /Fm Do")) + " >>");
  int holds = b.add("<< /Type /Page /Parent " + ref(pages) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + ref(own) +
                    " >> /XObject << /Fm " + ref(form) + " >> >> /Contents " +
                    ref(b.addStream("", "BT /F1 12 Tf <0010> Tj ET /Fm Do")) + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + ref(inherits) + " " + ref(holds) +
                   "] /Count 2 /Resources << /Font << /F1 " + ref(tree) + " >> /XObject << /Fm " +
                   ref(form) + " >> >> >>");
  open(b.build(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>")));
  PrecisionFontOptimizer::optimize(*doc, {});
  // Looks the resources up with inheritance, since page 0 has none in its own dictionary.
  const auto toUnicodeOf = [&](int page) {
    ObjectHandle resources = *doc->getInherited(*doc->page(page), "/Resources");
    return doc->streamData(
        *doc->get(*doc->get(*doc->get(resources, "/Font"), "/F1"), "/ToUnicode"));
  };
  // Page 0 shows 0003 itself and 0020 through the form. Page 1 shows 0010 itself and the same
  // 0020, so the form's one code has to reach both fonts.
  EXPECT_EQ(toUnicodeOf(0), PrecisionFontOptimizer::toUnicodeCMap({{3, "a"}, {0x20, "c"}}));
  EXPECT_EQ(toUnicodeOf(1), PrecisionFontOptimizer::toUnicodeCMap({{0x10, "b"}, {0x20, "c"}}));
}

// --- Matched fonts ----------------------------------------------------------------------

// A matched font nothing selects any more leaves every /Font dictionary; one the content
// still selects with nothing to show is an empty font under its name, so that the `Tf` finds
// a font (readers stop at a name they cannot find) and nothing of the removed one is left.
TEST_F(FontOptimizerTest, MatchedFontsShowingNothingLeaveNothingOfThemselves) {
  PdfBuilder b;
  int gone = b.add(kHelvetica);   // matched, no longer selected
  int empty = b.add(kHelvetica);  // matched, selected, shows no code
  int other = b.add(kHelvetica);  // not matched, not selected: left alone
  // The form's own resources name the removed font a second time, so clearing the page's
  // dictionary alone would leave a reference to it.
  int form = b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font "
      "<< /G " +
          ref(gone) + " >> >>",
      "");
  open(onePage(b,
               "<< /Font << /F1 " + ref(gone) + " /F2 " + ref(empty) + " /F3 " + ref(other) +
                   " >> /XObject << /Fm " + ref(form) + " >> >>",
               "/Fm Do BT /F2 12 Tf () Tj ET"));
  // Of the three fonts only /F2 is selected by a `Tf`, and it shows an empty string. Both matched
  // fonts count as dealt with, so nothing is reported.
  auto outcome = PrecisionFontOptimizer::optimize(*doc, {id(gone), id(empty)});
  EXPECT_TRUE(outcome.empty());
  // /F1 is matched and unselected, so it goes. /F3 is just as unselected but not matched, so it
  // stays.
  EXPECT_EQ(keysOf(pageFonts()), (std::vector<std::string>{"/F2", "/F3"}));
  // The name /F2 now leads to another object. Its four keys below show that the replacement
  // carries no descriptor, widths or other entry.
  EXPECT_FALSE(doc->objectID(pageFont("/F2")) == id(empty));
  EXPECT_EQ(keysOf(pageFont("/F2")),
            (std::vector<std::string>{"/BaseFont", "/Encoding", "/Subtype", "/Type"}));
  ObjectHandle formStream = doc->pageFormXObjects(*doc->page(0)).at("Fm");
  // Passes whether the form's /Font dictionary is empty or has been taken out.
  EXPECT_TRUE(keysOf(doc->get(*doc->get(formStream, "/Resources"), "/Font")).empty());
}

TEST_F(FontOptimizerTest, Type3FontsKeepOnlyTheGlyphProceduresStillShown) {
  struct Case {
    const char* shown;
    std::vector<std::string> procsLeft;
    bool unsupported;
  };
  // In the first case codes 65 and 66 name /A and /B, so /Z is dropped. In the second, code 67 has
  // no name, so it cannot be told which procedure it needs; the three procedures stay and the font
  // is reported. In the third nothing is shown and no procedure stays.
  for (const Case& c : {Case{"(ABBA)", {"/A", "/B"}, false},
                        Case{"(AC)", {"/A", "/B", "/Z"}, true},  // C has no /Differences name
                        Case{"()", {}, false}}) {
    SCOPED_TRACE(c.shown);
    PdfBuilder b;
    int procA = b.addStream("", "0 0 d0");
    int procB = b.addStream("", "0 0 d0");
    int procC = b.addStream("", "0 0 d0");
    int t3 = b.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 "
        "0.001 0 0] /Encoding << /Differences [65 /A /B] >> /FirstChar 65 /LastChar "
        "66 /Widths [1 1] /CharProcs << /A " +
        ref(procA) + " /B " + ref(procB) + " /Z " + ref(procC) + " >> >>");
    open(onePage(b, "<< /Font << /T " + ref(t3) + " >> >>", "BT /T 12 Tf "s + c.shown + " Tj ET"));
    auto outcome = PrecisionFontOptimizer::optimize(*doc, {id(t3)});
    EXPECT_EQ(outcome.unsupportedType3.contains(id(t3)), c.unsupported);
    EXPECT_EQ(keysOf(doc->get(pageFont("/T"), "/CharProcs")), c.procsLeft);
    // The font's name stays even when it shows nothing, because the content still selects it with
    // `Tf`.
    EXPECT_EQ(keysOf(pageFonts()), std::vector<std::string>{"/T"});
  }
}

// A glyph shown only in a pattern, a Type 3 glyph procedure, a kept annotation's appearance
// or a form without resources of its own keeps its font.
TEST_F(FontOptimizerTest, CodesComeFromEveryStreamThatCanShowText) {
  const std::string show = "BT /F1 12 Tf (x) Tj ET";
  struct Case {
    std::string name;
    std::function<std::string(PdfBuilder&, int)> resources;  // page resources given the font
    std::string pageExtra;
    bool annotationsKept = true;
    bool kept = true;
  };
  auto fontEntry = [](int font) { return "/Font << /F1 " + ref(font) + " >>"; };
  // Set by the annotation case's `resources` function and read when the loop builds the
  // annotation, so that function has to run first.
  int annotationStream = 0;
  std::vector<Case> cases = {
      {"tiling pattern",
       [&](PdfBuilder& b, int f) {
         int p = b.addStream(
             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 "
             "/YStep 9 /Resources << " +
                 fontEntry(f) + " >>",
             show);
         return "<< " + fontEntry(f) + " /Pattern << /P " + ref(p) + " >> >>";
       }},
      {"type 3 glyph procedure",
       [&](PdfBuilder& b, int f) {
         // The page never selects /T. The glyph procedure alone shows text, in the /F1 of the Type
         // 3 font's own resources.
         int proc = b.addStream("", "0 0 d0 " + show);
         int t3 = b.add(
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 "
             "0 0.001 0 0] /Encoding << /Differences [65 /A] >> /CharProcs << /A " +
             ref(proc) + " >> /Resources << " + fontEntry(f) + " >> >>");
         return "<< /Font << /F1 " + ref(f) + " /T " + ref(t3) + " >> >>";
       }},
      {"form without resources",
       [&](PdfBuilder& b, int f) {
         // The inner form names /F1 without having resources, so the name has to be looked up in
         // those of the outer form that draws it.
         int inner = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", show);
         int outer = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << " +
                                     fontEntry(f) + " /XObject << /In " + ref(inner) + " >> >>",
                                 "/In Do");
         return "<< " + fontEntry(f) + " /XObject << /Out " + ref(outer) + " >> >>";
       }},
      {"kept annotation",
       [&](PdfBuilder& b, int f) {
         annotationStream = b.addStream(
             "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << " + fontEntry(f) + " >>",
             show);
         return "<< " + fontEntry(f) + " >>";
       },
       "ANNOT"},
      {"removed annotation", nullptr, "ANNOT", false, false},
  };
  // The last case needs the same objects as the kept annotation and differs only in its flags. The
  // function is copied afterwards, because a list cannot refer to itself while being built. The
  // index 3 has to follow if cases are added or reordered.
  cases.back().resources = cases[3].resources;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    int font = b.add(kHelvetica);
    std::string resources = c.resources(b, font);
    std::string extra;
    if (c.pageExtra == "ANNOT") {
      // The normal appearance is a dictionary of states with one stream under /On, so the search
      // for text has to go one level deeper than /N.
      int annot = b.add("<< /Type /Annot /Subtype /FreeText /Rect [0 0 9 9] /AP << /N << /On " +
                        ref(annotationStream) + " >> >> >>");
      extra = " /Annots [" + ref(annot) + "]";
    }
    // The page content draws only a rectangle and uses none of these objects, so a stream counts
    // by being reachable, even when nothing paints it.
    open(onePage(b, resources, "0 0 1 1 re f", extra));
    PrecisionFontOptimizer::optimize(*doc, {id(font)}, c.annotationsKept);
    auto keys = keysOf(pageFonts());
    // A matched font that no stream shows is removed from the dictionary, so the presence of /F1
    // tells whether its text was found.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "/F1") != keys.end(), c.kept);
  }
}

// --- TrueType programs of composite fonts -----------------------------------------------------

TEST_F(FontOptimizerTest, TrueTypeCodesBecomeGlyphIndicesOnlyThroughIdentityOrTheCIDToGIDMap) {
  const std::string ttf = tenGlyphFont();
  struct Case {
    std::string name, encoding, descendantExtra;
    bool matched;
    std::set<std::size_t> outlines;  // empty: program unchanged
    bool reported;
  };
  // CIDs 3 and 5 map to glyphs 7 and 8.
  std::string cidMap(12, '\0');
  // The map holds a big-endian 2-byte glyph index per CID, six in 12 bytes. CID n starts at byte
  // 2n with its low byte at 2n + 1: byte 7 belongs to CID 3 and byte 11 to CID 5.
  cidMap[7] = 7;
  cidMap[11] = 8;
  // Glyph 0 is expected in the subsets although no code shows it, since it is the font's fallback
  // glyph. The first case is not matched and is still subset. Where codes cannot be turned into
  // glyphs the program stays whole, and the font is reported only if it was matched.
  const std::vector<Case> cases = {
      {"identity", "/Identity-H", "", false, {0, 3, 5}, false},
      {"identity map", "/Identity-V", "/CIDToGIDMap /Identity", true, {0, 3, 5}, false},
      {"map stream", "/Identity-H", "/CIDToGIDMap MAP", true, {0, 7, 8}, false},
      {"other encoding, matched", "/UniGB-UCS2-H", "", true, {}, true},
      {"other encoding, not matched", "/UniGB-UCS2-H", "", false, {}, false},
      {"mistyped map", "/Identity-H", "/CIDToGIDMap 3", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    int file = b.addStream("/Length1 " + std::to_string(ttf.size()), ttf);
    std::string extra = c.descendantExtra;
    // The map's object number is known only once this case's builder has added the stream, so the
    // reference replaces the word MAP here. The search is case-sensitive and does not stop at the
    // "Map" in the key.
    if (auto at = extra.find("MAP"); at != std::string::npos) {
      extra.replace(at, 3, ref(b.addStream("", cidMap)));
    }
    int f = type0Font(b, c.encoding, "/CIDFontType2", "/FontFile2 " + ref(file), "", extra);
    open(onePage(b, "<< /Font << /F1 " + ref(f) + " >> >>", "BT /F1 12 Tf <00030005> Tj ET"));
    PrecisionFontOptimizer::FontSet matched;
    if (c.matched) {
      matched.insert(id(f));
    }
    auto outcome = PrecisionFontOptimizer::optimize(*doc, matched);
    EXPECT_EQ(outcome.unsupportedTrueType.contains(id(f)), c.reported);
    ObjectHandle stream = program("/F1");
    std::string data = *doc->streamData(stream);
    if (c.outlines.empty()) {
      // A program that cannot be subset has to stay identical to the byte, not be written anew
      // with the same glyphs.
      EXPECT_EQ(data, ttf);
      continue;
    }
    EXPECT_EQ(glyphsWithOutlines(data), c.outlines);
    // /Length1 states the length of the unpacked font program, so it has to change together with
    // the stream.
    EXPECT_EQ(doc->number(*doc->get(stream, "/Length1")), static_cast<double>(data.size()));
  }
}

TEST_F(FontOptimizerTest, SharedTrueTypeProgramIsSubsetOnceForAllItsFonts) {
  const std::string ttf = tenGlyphFont();
  PdfBuilder b;
  int file = b.addStream("/Length1 " + std::to_string(ttf.size()), ttf);
  int f1 = type0Font(b, "/Identity-H", "/CIDFontType2", "/FontFile2 " + ref(file));
  int f2 = type0Font(b, "/Identity-H", "/CIDFontType2", "/FontFile2 " + ref(file));
  open(onePage(b, "<< /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) + " >> >>",
               "BT /F1 12 Tf <0003> Tj /F2 12 Tf <0005> Tj ET"));
  // Only the first font is matched. Glyph 5 is shown by the second alone, and subsetting for the
  // matched font only would take it away from text that stays.
  EXPECT_TRUE(PrecisionFontOptimizer::optimize(*doc, {id(f1)}).empty());
  EXPECT_EQ(glyphsWithOutlines(*doc->streamData(program("/F1"))), (std::set<std::size_t>{0, 3, 5}));
}

TEST_F(FontOptimizerTest, RefusedTrueTypeSubsetOfAMatchedFontIsReported) {
  PdfBuilder b;
  int file = b.addStream("", "not a font");
  int f = type0Font(b, "/Identity-H", "/CIDFontType2", "/FontFile2 " + ref(file));
  open(onePage(b, "<< /Font << /F1 " + ref(f) + " >> >>", "BT /F1 12 Tf <0003> Tj ET"));
  // When the subsetter turns the program down, the matched font is reported and the stream keeps
  // its bytes, so a font that cannot be read is never replaced with a broken one.
  EXPECT_EQ(PrecisionFontOptimizer::optimize(*doc, {id(f)}).unsupportedTrueType,
            std::set<ObjectID>{id(f)});
  EXPECT_EQ(doc->streamData(program("/F1")), "not a font");
}

// Mistyped and missing entries leave the objects as they are and never stop the pass.
TEST_F(FontOptimizerTest, MistypedFontObjectsAreSkipped) {
  // In these fonts descendants, descriptors, programs, maps or glyph procedures have the wrong
  // type or are empty, and the last object is a bare number instead of a font.
  const std::vector<std::string> fonts = {
      "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 5 /ToUnicode 3 >>",
      "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
      "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [7] >>",
      "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
      "/FontDescriptor << /FontFile2 (x) >> /CIDToGIDMap (y) >>] >>",
      "<< /Type /Font /Subtype /Type3 /CharProcs [1 2] /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /FontDescriptor << /FontFile3 [] >> >>",
      "<< /Type /Font /Subtype /Type1 /FontDescriptor 4 >>",
      "7",
  };
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    PdfBuilder b;
    int f = b.add(font);
    // The form repeats this for resources: numbers stand where /XObject, a pattern and a soft mask
    // belong. Its content nests an array inside `TJ` and uses the double-quote operator without
    // operands.
    int form = b.addStream(
        "/Type /XObject /Subtype /Form /Resources << /XObject 3 /Pattern << "
        "/P 4 >> /ExtGState << /G << /SMask 5 >> >> /Font << /F1 " +
            ref(f) + " >> >>",
        "BT /F1 12 Tf [[(A)] <0041> 3] TJ (x) ' \" (y) Tj ET");
    // Here one `Tf` lacks its size and another its name, /F2 is a number, and the annotations are
    // a number, one with a numeric /AP and one with a numeric state.
    open(onePage(b,
                 "<< /Font << /F1 " + ref(f) + " /F2 5 >> /XObject << /Fm " + ref(form) + " >> >>",
                 "BT /F1 12 Tf <00410042> Tj /F2 Tf (x) Tj 12 Tf (y) Tj ET /Fm Do",
                 " /Annots [5 << /AP 3 >> << /AP << /N << /On 4 >> >> >>]"));
    // Nothing is asserted about the result. Coming back without an exception is the test.
    PrecisionFontOptimizer::optimize(*doc, {id(f)});
  }
}

// --- CFF programs ------------------------------------------------------------------------

TEST_F(FontOptimizerTest, CIDKeyedCFFFontThatLostGlyphsIsReportedAndLeftAlone) {
  const std::string cff = CffFont{{"A", "B"}}.build();
  PdfBuilder b;
  int file = b.addStream("/Subtype /CIDFontType0C", cff);
  int f = type0Font(b, "/Identity-H", "/CIDFontType0", "/FontFile3 " + ref(file));
  open(onePage(b, "<< /Font << /F1 " + ref(f) + " >> >>", "BT /F1 12 Tf <0001> Tj ET"));
  // A CFF program under a composite font is not rebuilt, even though only one of its codes is
  // shown. Reporting the font is how the caller learns that unused outlines are still in the file.
  auto outcome = PrecisionFontOptimizer::optimize(*doc, {id(f)});
  EXPECT_EQ(outcome.unsupportedCFF, std::set<ObjectID>{id(f)});
  EXPECT_FALSE(outcome.empty());
  EXPECT_EQ(doc->streamData(program("/F1", "/FontFile3")), cff);
}

// One encoding set-up for two fonts that share a program. F1 shows the code of the letter A in
// each case, and F2 shows `shownByF2`.
struct CFFCase {
  std::string name;
  std::string encodingEntry;  // the font dictionaries' /Encoding entry, "" for none
  CffFont program;
  std::string shownByF2;
  // Glyph 0 comes first, then the glyphs A, B and C.
  std::vector<bool> kept;  // per glyph of the program; empty: unchanged and reported

  // Lets GoogleTest print the case by name instead of dumping the bytes of the struct.
  friend void PrintTo(const CFFCase& c, std::ostream* os) { *os << c.name; }
};

class SharedCFFProgramTest : public FontOptimizerTest,
                             public ::testing::WithParamInterface<CFFCase> {};

TEST_P(SharedCFFProgramTest, IsSubsetOnceForTheUnionOfGlyphNames) {
  const CFFCase& c = GetParam();
  const std::string cff = c.program.build();
  PdfBuilder b;
  int file = b.addStream("/Subtype /Type1C", cff);
  int descriptor = b.add(
      "<< /Type /FontDescriptor /FontName /C /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent "
      "1 /Descent 0 /CapHeight 1 /StemV 1 /FontFile3 " +
      ref(file) + " >>");
  // Both dictionaries are made from the same text and point to one descriptor, so they share one
  // program. Subsetting it per font would lose the glyphs of the other.
  std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /C " + c.encodingEntry +
                     " /FontDescriptor " + ref(descriptor) + " >>";
  int f1 = b.add(font);
  int f2 = b.add(font);
  open(onePage(b, "<< /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) + " >> >>",
               "BT /F1 12 Tf (A) Tj /F2 12 Tf (" + c.shownByF2 + ") Tj ET"));
  auto outcome = PrecisionFontOptimizer::optimize(*doc, {id(f1), id(f2)});
  ObjectHandle stream = *doc->get(*doc->get(pageFont("/F1"), "/FontDescriptor"), "/FontFile3");
  if (c.kept.empty()) {
    // When one code cannot be named, the shared program is left whole for both fonts, so both are
    // reported, including the one whose own code was clear.
    EXPECT_EQ(outcome.unsupportedCFF, (std::set<ObjectID>{id(f1), id(f2)}));
    EXPECT_EQ(doc->streamData(stream), cff);
    return;
  }
  EXPECT_TRUE(outcome.empty());
  const auto before = charStringsOf(cff);
  const auto after = charStringsOf(*doc->streamData(stream));
  // The glyph count must not change, since a removed glyph keeps its place and the later ones keep
  // their indices.
  ASSERT_EQ(after.size(), c.kept.size());
  for (std::size_t g = 0; g < after.size(); ++g) {
    // 0x0E is the endchar operator: a removed glyph becomes a procedure that draws nothing, and a
    // kept one is unchanged to the byte.
    EXPECT_EQ(after[g], c.kept[g] ? before[g] : "\x0E"s) << "glyph " << g;
  }
}

// An empty block leaves the program with the Standard encoding. Blocks start with a zero byte in
// some cases, so callers pass them with the `s` suffix; a plain literal would end at that byte.
CffFont withEncoding(std::string encodingBlock, std::string extraTop = "") {
  CffFont font;
  font.names = {"A", "B", "C"};
  font.encoding = std::move(encodingBlock);
  font.extraTopDict = std::move(extraTop);
  return font;
}

// The custom block reads: format 0, three codes, then 61, 62 and 41 for glyphs 1 to 3. So the A
// shown by F1 draws glyph C and the b of F2 draws glyph B, and A is lost. With /Differences, code
// 98, the letter b, is renamed to C while code 65 still reaches C through the built-in encoding,
// so only C is left. Code 1 has no name in WinAnsi, which leaves the program unchanged.
INSTANTIATE_TEST_SUITE_P(
    Encodings,
    SharedCFFProgramTest,
    ::testing::Values(
        CFFCase{"WinAnsi",
                "/Encoding /WinAnsiEncoding",
                withEncoding(""),
                "B",
                {true, true, true, false}},
        CFFCase{"NoNameForACode", "/Encoding /WinAnsiEncoding", withEncoding(""), "\\001", {}},
        // No /Encoding: the program's built-in Standard encoding.
        CFFCase{"BuiltInStandard", "", withEncoding(""), "C", {true, true, false, true}},
        // No /Encoding: a custom block gives the codes a, b and A to the glyphs A, B and C.
        CFFCase{"BuiltInCustom",
                "",
                withEncoding("\x00\x03\x61\x62\x41"s),
                "b",
                {true, false, true, true}},
        // /Differences over the built-in encoding.
        CFFCase{"DifferencesOverBuiltIn",
                "/Encoding << /Differences [98 /C] >>",
                withEncoding("\x00\x03\x61\x62\x41"s),
                "b",
                {true, false, false, true}}),
    [](const auto& info) { return info.param.name; });

TEST(CFFBuiltInEncodingTest, ExpertAndStandardTablesName) {
  // The added Top DICT entry is the operand 1 followed by operator 16, Encoding; the value 1
  // selects the predefined Expert encoding.
  CffFont expert = withEncoding("", fonttest::int5(1) + "\x10"s);
  auto names = PrecisionFontOptimizer::builtInEncoding(expert.build());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 165u);
  EXPECT_EQ(names->at(33), "exclamsmall");
  EXPECT_EQ(names->at(47), "fraction");
  EXPECT_EQ(names->at(188), "onequarter");
  EXPECT_EQ(names->at(201), "onesuperior");
  EXPECT_EQ(names->at(224), "Agravesmall");
  EXPECT_EQ(names->at(255), "Ydieresissmall");
  // Expert leaves gaps between its codes. An unnamed code has to be absent, not present with an
  // empty name.
  EXPECT_FALSE(names->contains(35));
  auto standard = PrecisionFontOptimizer::builtInEncoding(withEncoding("").build());
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->at(39), "quoteright");
  // The header gives its own size as 4, but the data ends after three bytes, so there is no
  // encoding to return.
  EXPECT_FALSE(PrecisionFontOptimizer::builtInEncoding("\x01\x00\x04"s));
  // Truncated programs never read past their end.
  const std::string custom = withEncoding("\x80\x01\x61\x01\x62\x00\x22"s).build();
  // The high bit of the format byte 80 announces supplements. One code, 61, goes to glyph 1, which
  // is A; then one supplement gives code 62 the string number 0022, or 34, also A. One glyph thus
  // answers to two codes.
  auto supplemented = PrecisionFontOptimizer::builtInEncoding(custom);
  ASSERT_TRUE(supplemented);
  EXPECT_EQ(supplemented->at(0x61), "A");
  EXPECT_EQ(supplemented->at(0x62), "A");  // SID 34
  // Tries every proper prefix, starting with the empty string. The results are not compared: the
  // loop only asks that no cut makes the call throw or crash.
  for (std::size_t n = 0; n < custom.size(); ++n) {
    PrecisionFontOptimizer::builtInEncoding(custom.substr(0, n));
  }
}

}  // namespace
}  // namespace velkano

// End to end through velkano-dev erase --optimize, checked with poppler, PDFium and qpdf.
namespace velkano {
namespace {

// System fonts at fixed paths. A test that needs one that is not installed leaves that part out
// instead of failing.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string run(const std::string& command, int* status = nullptr) {
  // Error output is joined to the normal output, because the checks search one text and tools such
  // as `pdftotext -v` write to the error stream.
  testing::CommandResult result = testing::runCommand(command + " 2>&1");
  if (status) {
    *status = result.exitStatus;
  }
  return result.output;
}

// Writes the low 16 bits as four upper-case digits, highest first, so 0x2A becomes 002A. Higher
// bits are dropped.
std::string hex4(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += digits[(v >> shift) & 15];
  }
  return out;
}

// A page in a composite DejaVu Sans font (Identity-H, codes = glyph indices) with a
// ToUnicode map and widths from the font's own metrics.
struct CIDTrueTypePage {
  std::string ttf = fonttest::readBytes(kDejaVu);
  TrueTypeSubsetter::CharacterMap cmap;

  CIDTrueTypePage() {
    // Taken by value: the directory is a temporary that is gone after this line, so a reference
    // into it would dangle.
    const auto table = fonttest::directory(ttf).at("cmap");
    cmap = *TrueTypeSubsetter::parseCmap(ttf, table.first, table.second);
  }
  // The cast matters where `char` is signed, since a negative value would turn into a huge key. A
  // character the font does not map makes the lookup throw.
  unsigned gid(char c) const { return cmap.at(static_cast<unsigned char>(c)); }
  std::string shown(const std::string& text) const {
    std::string out = "<";
    for (char c : text) {
      out += hex4(gid(c));
    }
    return out + ">";
  }
  std::string build(const std::vector<std::string>& lines) const {
    // A set, so that a character used several times gets one ToUnicode entry and one width.
    std::set<char> chars;
    for (const auto& line : lines) {
      chars.insert(line.begin(), line.end());
    }
    const std::string hmtx = fonttest::tableOf(ttf, "hmtx");
    std::string bfchar;
    std::string widths;
    for (char c : chars) {
      bfchar += "<" + hex4(gid(c)) + "> <" + hex4(static_cast<unsigned char>(c)) + ">\n";
      // An `hmtx` entry is 4 bytes with the advance first. It is scaled from 2048 units per em to
      // the 1000 of PDF widths, so an advance of 1024 becomes 500. This holds for a font of 2048
      // units and for glyphs that have a full entry of their own.
      widths += std::to_string(gid(c)) + " [" +
                std::to_string(fonttest::be16(hmtx, 4 * gid(c)) * 1000 / 2048) + "] ";
    }
    // Text starts near the top left of the page, and successive lines move down by 24 points, well
    // clear of each other at 14 points. The boxes of a removed word therefore do not reach into
    // the next line.
    std::string content = "BT /F1 14 Tf 72 700 Td";
    for (const auto& line : lines) {
      content += " " + shown(line) + " Tj 0 -24 Td";
    }
    content += " ET";
    PdfBuilder b;
    int file = b.addStream("/Length1 " + std::to_string(ttf.size()), ttf);
    // The map is what ties glyph codes to letters, so a search for a term depends on it. The
    // stated count is the size of the set the entries were written from.
    int map = b.addStream("",
                          "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                          "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                              std::to_string(chars.size()) + " beginbfchar\n" + bfchar +
                              "endbfchar endcmap end end");
    int f = type0Font(b, "/Identity-H", "/CIDFontType2", "/FontFile2 " + ref(file),
                      "/ToUnicode " + ref(map), "/CIDToGIDMap /Identity /W [" + widths + "]");
    return onePage(b, "<< /Font << /F1 " + ref(f) + " >> >>", content);
  }
};

// A page in Nimbus Sans as a simple Type 1 font over its bare CFF program (/FontFile3
// /Type1C) with WinAnsi codes, one line of text per entry of `lines`.
std::string simpleCFFPage(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 14 Tf 72 700 Td";
  for (const auto& line : lines) {
    // The text goes into the string literal unescaped, so lines must not contain parentheses or
    // backslashes.
    content += " (" + line + ") Tj 0 -24 Td";
  }
  content += " ET";
  std::string widths;
  // Writes 95 widths, one per code from /FirstChar 32 to /LastChar 126. They are round numbers,
  // not the font's metrics, which is enough here because the renderings compared use the same
  // ones.
  for (int c = 32; c <= 126; ++c) {
    widths += c == 32 ? "278 " : "600 ";
  }
  PdfBuilder b;
  // The OpenType file is only a wrapper here. /Type1C wants the bare CFF data, so that table is
  // taken out by its tag, which ends in a space.
  int file =
      b.addStream("/Subtype /Type1C", fonttest::tableOf(fonttest::readBytes(kNimbusSans), "CFF "));
  int descriptor = b.add(
      "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 "
      "1032 1075] /ItalicAngle 0 /Ascent 1075 /Descent -299 /CapHeight 729 /StemV 93 "
      "/FontFile3 " +
      ref(file) + " >>");
  int font = b.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding /WinAnsiEncoding "
      "/FirstChar 32 /LastChar 126 /Widths [" +
      widths + "] /FontDescriptor " + ref(descriptor) + " >>");
  return onePage(b, "<< /Font << /F1 " + ref(font) + " >> >>", content);
}

// Page 0 as PDFium draws it on screen (anti-aliased) at `dpi`, one gray value per pixel (the
// green channel); empty when PDFium cannot load it.
std::vector<std::uint8_t> pdfiumGray(const std::filesystem::path& pdf, int dpi) {
  // Session, document and page are declared in the order they depend on each other, so they are
  // released in reverse: the page before its document and the session last.
  PDFiumSession session;
  PDFiumDocument document = session.loadDocument(pdf);
  // A failed load gives an empty page, so the one check below covers both the document and the
  // page.
  PDFiumPage page = document ? session.loadPage(document, 0) : PDFiumPage();
  if (!page) {
    return {};
  }
  // Assumes the 612 by 792 page of onePage. At 150 dpi that is 1275 by 1650 pixels.
  const int w = 612 * dpi / 72;
  const int h = 792 * dpi / 72;
  PDFiumBitmap bitmap = session.createBitmap(w, h, FPDFBitmap_BGRA);
  if (!bitmap) {
    return {};
  }
  // The page is drawn over whatever the bitmap holds, so it is first filled with opaque white.
  session.api().FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
  // The last two arguments are no rotation and no flags, so annotations are not drawn and text is
  // smoothed in gray, not per colour channel.
  session.api().FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, 0);
  const auto* pixels =
      static_cast<const std::uint8_t*>(session.api().FPDFBitmap_GetBuffer(bitmap.get()));
  const auto stride = static_cast<std::size_t>(session.api().FPDFBitmap_GetStride(bitmap.get()));
  std::vector<std::uint8_t> gray;
  gray.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
      // Rows are `stride` bytes apart, which may be more than 4 * w, so the row offset must use
      // it. In BGRA order the byte at offset 1 is green.
      gray.push_back(pixels[y * stride + 4 * x + 1]);
    }
  }
  return gray;
}

// Pixels of two equally sized renderings that differ.
std::size_t differingPixels(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
  // ASSERT_EQ cannot be used in a function that returns a value. The test fails on unequal sizes
  // but runs on, so the loop stops at the shorter one to stay in bounds.
  EXPECT_EQ(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    n += a[i] != b[i] ? 1 : 0;
  }
  return n;
}

// `erase` comes first in a test: it writes `in` and sets `out`, which eraseTo and
// expectPixelsKeptOutside then read.
class OptimizeEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the command-line tool or poppler there is nothing to check, so the tests are
    // skipped, not failed.
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built at " << testing::velkanoDevPath();
    }
    if (run("pdftotext -v").find("pdftotext") == std::string::npos) {
      GTEST_SKIP() << "poppler-utils not installed";
    }
  }
  std::string erase(const std::string& pdf, const std::string& term, int* status) {
    in = dir.write("in.pdf", pdf);
    out = dir.path() / "out.pdf";
    return eraseTo(out, term, true, status);
  }
  // The same removal from `in` into `target`, with or without --optimize.
  std::string eraseTo(const std::filesystem::path& target,
                      const std::string& term,
                      bool optimize,
                      int* status) {
    // The tool counts pages from 0, while renderGray counts from 1. The term is shell-quoted so
    // that spaces or special characters reach the tool as one argument.
    return run(testing::velkanoDevPath().string() + " erase " + in.string() + " " +
                   target.string() + " --page 0" + (optimize ? " --optimize" : "") + " --term " +
                   testing::shellQuoted(term),
               status);
  }
  // Renderings of input and output agree outside the removed words' boxes.
  void expectPixelsKeptOutside(const std::string& term) {
    auto before = testing::renderGray(in, 1);
    auto after = testing::renderGray(out, 1);
    // A failed assertion in a helper returns only from the helper, and the test goes on with its
    // next line.
    ASSERT_TRUE(before.valid() && after.valid());
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    // The boxes come from the input, since the removed word has none in the output.
    auto boxes = PDFiumVerifier::charBoxes(in);
    ASSERT_FALSE(boxes.empty());
    std::vector<Rect> removed;
    for (const auto& hit : PageOverlay::matchRuns(term, boxes[0])) {
      for (const auto& box : hit) {
        // A negative inset widens the box by 2 points on each side, about 2.8 pixels at 100 dpi,
        // so the smoothed edges of removed letters count as inside.
        removed.push_back(box.box.insetBy(-2, -2));
      }
    }
    ASSERT_FALSE(removed.empty());
    testing::PixelChanges changes = testing::pixelChanges(before, after, removed);
    EXPECT_EQ(changes.outside, 0);
    // Without this check an erase that removed nothing would pass, as no pixel outside would have
    // changed either.
    EXPECT_GT(changes.inside, 0);
  }

  TempDir dir;
  std::filesystem::path in, out;
};

TEST_F(OptimizeEndToEndTest, CIDTrueTypeLosesTheOutlinesAndTextOfTheRemovedLettersOnly) {
  if (!std::filesystem::exists(kDejaVu)) {
    GTEST_SKIP() << "fonts-dejavu-core not installed";
  }
  CIDTrueTypePage page;
  // Starts at a value that is not success, so a status that was never set cannot pass for 0.
  int status = -1;
  std::string log = erase(page.build({"Alpha Secret Omega", "Secret keeps"}), "Secret", &status);
  ASSERT_EQ(status, 0) << log;
  // The removal needs a zero count for all three font kinds, or outlines of the removed letters
  // could still be in the file.
  EXPECT_NE(log.find("fonts that cannot be rebuilt: CFF 0, Type 3 0, TrueType 0"),
            std::string::npos)
      << log;

  QPDFDocument doc(out);
  ObjectHandle font = *doc.get(*doc.get(*doc.get(*doc.page(0), "/Resources"), "/Font"), "/F1");
  ObjectHandle cid = *doc.arrayItem(*doc.get(font, "/DescendantFonts"), 0);
  ObjectHandle file = *doc.get(*doc.get(cid, "/FontDescriptor"), "/FontFile2");
  const std::string program = *doc.streamData(file);
  EXPECT_EQ(doc.number(*doc.get(file, "/Length1")), static_cast<double>(program.size()));
  const auto outlines = glyphsWithOutlines(program);
  const ToUnicodeMap map = ToUnicodeParser::parse(*doc.streamData(*doc.get(font, "/ToUnicode")));
  // S, c, r and t occur only in the removed word.
  for (char c : std::string("Scrt")) {
    // Under Identity-H the code is the glyph index, so one number is looked up both among the
    // outlines and in the ToUnicode map.
    EXPECT_FALSE(outlines.contains(page.gid(c))) << c;
    EXPECT_FALSE(map.contains(page.gid(c))) << c;
  }
  for (char c : std::string("AlphOmegaks")) {
    // The letter e is in the removed word too, but Omega and keeps still show it, so it has to
    // survive. The space is not tested, since it has no outline.
    EXPECT_TRUE(outlines.contains(page.gid(c))) << c;
    EXPECT_EQ(map.at(page.gid(c)), std::string(1, c));
  }

  // The final dash sends the text to standard output, and -q keeps messages out of it, as `run`
  // joins both streams.
  std::string poppler = run("pdftotext -q " + testing::shellQuoted(out.string()) + " -");
  std::vector<std::string> pdfium = PDFiumVerifier::pageTexts(out);
  ASSERT_EQ(pdfium.size(), 1u);
  // Two independent readers have to agree, so the result does not hang on how one of them handles
  // the rewritten font.
  for (const std::string& text : {poppler, pdfium[0]}) {
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
    for (const char* word : {"Alpha", "Omega", "keeps"}) {
      EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    }
  }
  expectPixelsKeptOutside("Secret");
  int check = -1;
  std::string qpdfLog = run("qpdf --check " + out.string(), &check);
  // qpdf exits with 3 for mere warnings, so 0 asks for a file with neither errors nor warnings.
  EXPECT_EQ(check, 0) << qpdfLog;
}

// Subsetting changes no pixel: the page removed with --optimize and without it look the
// same everywhere under anti-aliasing, in poppler (100 dpi) and PDFium (72 and 150 dpi),
// and outside the removed word the page looks as it did. A CFF Top DICT that wrote its
// negative FontBBox corners in the 5-byte form failed this on every glyph of the page.
TEST_F(OptimizeEndToEndTest, SubsetFontsRenderAntiAliasedExactlyAsTheUnsubsetOnes) {
  const std::vector<std::string> lines = {"Alpha Secret Omega", "Beta Gamma"};
  const std::vector<std::pair<std::string, std::string>> cases = {{"simpleCFF", kNimbusSans},
                                                                  {"cidTrueType", kDejaVu}};
  for (const auto& [name, fontFile] : cases) {
    SCOPED_TRACE(name);
    if (!std::filesystem::exists(fontFile)) {
      continue;
    }
    int status = -1;
    const std::string pdf =
        name == "simpleCFF" ? simpleCFFPage(lines) : CIDTrueTypePage().build(lines);
    std::string log = erase(pdf, "Secret", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("fonts that cannot be rebuilt: CFF 0, Type 3 0, TrueType 0"),
              std::string::npos)
        << log;
    // The subset file has to be smaller than the input, which shows that font data really went and
    // the pixel checks compare two different programs.
    EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(in));
    const auto plain = dir.path() / "plain.pdf";
    // The same removal without --optimize is the reference. The two outputs then differ only by
    // the font work, so any differing pixel comes from it. It reads `in`, which the erase above
    // has written.
    log = eraseTo(plain, "Secret", false, &status);
    ASSERT_EQ(status, 0) << log;

    const auto popplerPlain = testing::renderGray(plain, 1);
    const auto popplerSubset = testing::renderGray(out, 1);
    ASSERT_TRUE(popplerPlain.valid() && popplerSubset.valid());
    // No tolerance is allowed: a shift too small to see would still change some gray values along
    // the edges.
    EXPECT_EQ(differingPixels(popplerPlain.pixels, popplerSubset.pixels), 0u);
    for (int dpi : {72, 150}) {
      SCOPED_TRACE(dpi);
      const auto pdfiumPlain = pdfiumGray(plain, dpi);
      // Two failed renderings would both be empty and compare as equal, so the reference has to
      // hold pixels first.
      ASSERT_FALSE(pdfiumPlain.empty());
      EXPECT_EQ(differingPixels(pdfiumPlain, pdfiumGray(out, dpi)), 0u);
      EXPECT_GT(differingPixels(pdfiumGray(in, dpi), pdfiumPlain), 0u);  // the word went
    }
    expectPixelsKeptOutside("Secret");
  }
}

TEST_F(OptimizeEndToEndTest, CIDKeyedCFFFontThatLostGlyphsIsReported) {
  const std::string cff = CffFont{{"A", "B"}}.build();
  PdfBuilder b;
  int file = b.addStream("/Subtype /CIDFontType0C", cff);
  // The content shows codes 1, 3 and 2, which this map turns into "A B". Without it the term B
  // could not be found in the text.
  int map = b.addStream("",
                        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "3 beginbfchar <0001> <0041> <0002> <0042> <0003> <0020> endbfchar");
  int f = type0Font(b, "/Identity-H", "/CIDFontType0", "/FontFile3 " + ref(file),
                    "/ToUnicode " + ref(map));
  int status = -1;
  std::string log = erase(onePage(b, "<< /Font << /F1 " + ref(f) + " >> >>",
                                  "BT /F1 12 Tf 72 700 Td <000100030002> Tj ET"),
                          "B", &status);
  // A font that cannot be rebuilt does not make the command fail. The removal goes through, and
  // the count in the log is the only sign checked here.
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("fonts that cannot be rebuilt: CFF 1, Type 3 0, TrueType 0"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace velkano
