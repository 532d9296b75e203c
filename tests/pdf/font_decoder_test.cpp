/*
 * Checks what FontDecoder reads from font dictionaries: the text and width of each decoded code,
 * and font-wide facts such as the default width or whether its text is reliable. FontFixture
 * writes each dictionary into a real one-page PDF, opens it and builds the decoder from the font
 * object found through the page's resources, so references and streams are resolved as in a normal
 * file. The tests then decode short byte strings and compare the glyphs, often through texts and
 * widthsOf, which flatten a glyph list into one value.
 */
#include "pdf/font_decoder.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;

// A one-page document whose /F1 is the given font dictionary. "@TU" in the text is
// replaced by a reference to a ToUnicode stream holding `toUnicode`.
class FontFixture {
 public:
  explicit FontFixture(const std::string& fontDict, const std::string& toUnicode = "") {
    PdfBuilder b;
    std::string dict = fontDict;
    // Just the first "@TU" is replaced. Without one no stream is added and toUnicode has no
    // effect.
    if (auto at = dict.find("@TU"); at != std::string::npos) {
      int stream = b.addStream("", toUnicode);
      dict.replace(at, 3, PdfBuilder::ref(stream));
    }
    int font = b.add(dict);
    int content = b.addStream("", "BT /F1 12 Tf (a) Tj ET");
    // The page and the page tree refer to each other, so the page's object number is reserved
    // first and its dictionary set once the tree has a number.
    int page = b.reserve();
    int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                    " >> >> /Contents " + PdfBuilder::ref(content) + " >>");
    int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
    doc_ = std::make_unique<QPDFDocument>(dir_.write("font.pdf", b.build(catalog)));
    OptHandle pageHandle = doc_->page(0);
    OptHandle resources = doc_->get(*pageHandle, "/Resources");
    OptHandle fonts = doc_->get(*resources, "/Font");
    decoder_ = std::make_unique<FontDecoder>(*doc_->get(*fonts, "/F1"), *doc_);
  }
  // The reference is good only while the fixture lives, so a test that keeps it needs a named
  // fixture.
  const FontDecoder& decoder() const { return *decoder_; }

 private:
  // Members are destroyed in reverse order: the decoder before the document it was built from, and
  // the folder after the document opened from a file in it.
  testing::TempDir dir_;
  std::unique_ptr<QPDFDocument> doc_;
  std::unique_ptr<FontDecoder> decoder_;
};

std::string texts(const std::vector<Glyph>& glyphs) {
  std::string out;
  for (const auto& g : glyphs) {
    out += g.unicode;
  }
  return out;
}

std::vector<std::int64_t> widthsOf(const std::vector<Glyph>& glyphs) {
  std::vector<std::int64_t> out;
  for (const auto& g : glyphs) {
    out.push_back(g.width);
  }
  return out;
}

// Code 1 is "H"; the range maps codes 2 and 3 to U+0069 and the character after it, "i" and "j".
const char* kIdentityCMap =
    "begincmap 1 beginbfchar <0001> <0048> endbfchar 1 beginbfrange <0002> <0003> <0069> "
    "endbfrange endcmap";

TEST(FontDecoderTest, Type0CodesWithAndWithoutToUnicode) {
  // In /W, the list after 1 gives code 1 the width 500; /x uses up code 2 without giving it a
  // width, and code 3 gets 600. Then codes 10 to 20 get 300 each. There is no /Descent, so -200 is
  // the default.
  const std::string base =
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Courier /DW 800 /DescendantFonts [<< "
      "/Subtype /CIDFontType2 /W [1 [500 /x 600] 10 20 300] /FontDescriptor << /FontFile2 1 "
      "/Ascent 900 >> >>]";
  FontFixture with(base + " /ToUnicode @TU >>", kIdentityCMap);
  const auto& d = with.decoder();
  EXPECT_TRUE(d.isType0());
  EXPECT_TRUE(d.reliable());
  EXPECT_TRUE(d.embedded());
  EXPECT_EQ(d.ascent(), 900);
  EXPECT_EQ(d.descent(), -200);
  EXPECT_EQ(d.defaultWidth(), 800);
  EXPECT_EQ(d.standardFont(), nullptr);
  // Nine bytes make four two-byte codes, and the odd last byte gives no glyph. Code 9 is in
  // neither the map nor /W, so it reads as U+FFFD with the default width 800.
  auto glyphs = d.decode(std::string("\x00\x01\x00\x02\x00\x03\x00\x09\x07", 9));
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(texts(glyphs), "Hij\uFFFD");
  EXPECT_EQ(widthsOf(glyphs), (std::vector<std::int64_t>{500, 800, 600, 800}));
  EXPECT_EQ(glyphs[1].codeBytes, std::string("\x00\x02", 2));
  EXPECT_EQ(d.widths().at(15), 300);

  // Without a ToUnicode map the text is unknown, but widths still come from /W.
  FontFixture without(base + " >>");
  EXPECT_FALSE(without.decoder().reliable());
  EXPECT_FALSE(without.decoder().hasToUnicode());
  EXPECT_EQ(texts(without.decoder().decode(std::string("\x00\x01", 2))), "\uFFFD");
  EXPECT_EQ(without.decoder().decode(std::string("\x00\x01", 2))[0].width, 500);
}

// /DW lives in the descendant CIDFont; one on the Type0 dictionary counts only when the
// descendant has none.
TEST(FontDecoderTest, Type0DefaultWidthComesFromTheDescendant) {
  struct Case {
    const char* outer;
    const char* descendant;
    std::int64_t expected;
  };
  // A /DW that is not a number counts as missing, which leaves 1000.
  const Case cases[] = {
      {"", "/DW 750", 750}, {"/DW 800", "/DW 750", 750}, {"/DW 800", "", 800},
      {"", "", 1000},       {"", "/DW /Bad", 1000},
  };
  for (const Case& c : cases) {
    FontFixture font(std::string("<< /Type /Font /Subtype /Type0 /BaseFont /X ") + c.outer +
                     " /DescendantFonts [<< /Subtype /CIDFontType2 " + c.descendant +
                     " /W [1 [500]] >>] >>");
    EXPECT_EQ(font.decoder().defaultWidth(), c.expected) << c.outer << " | " << c.descendant;
    // Code 2 lies outside /W, so its glyph shows the default width in use.
    EXPECT_EQ(font.decoder().decode(std::string("\x00\x02", 2))[0].width, c.expected);
  }
}

TEST(FontDecoderTest, WArrays) {
  // A backwards range, one reaching past 65535, and codes that are negative or huge give no
  // widths. A list starting at 65535 keeps just its first entry. Objects out of place, such as a
  // name or string before a code, are skipped, and where code 2 is set twice the later width wins.
  const std::vector<std::pair<std::string, std::map<std::int64_t, std::int64_t>>> cases = {
      {"[1 [500 /x 600]]", {{1, 500}, {3, 600}}},
      {"[10 20 300]",
       {{10, 300},
        {11, 300},
        {12, 300},
        {13, 300},
        {14, 300},
        {15, 300},
        {16, 300},
        {17, 300},
        {18, 300},
        {19, 300},
        {20, 300}}},
      {"[10 5 300]", {}},
      {"[0 70000 1]", {}},
      {"[5]", {}},
      {"[/x 1 [7] (s) 2 3 9]", {{1, 7}, {2, 9}, {3, 9}}},
      {"[1 2 5 2 2 8]", {{1, 5}, {2, 8}}},
      {"[65535 [1 2 3]]", {{65535, 1}}},
      {"[1e30 [1] -9 -8 4]", {}},
  };
  for (const auto& [w, expected] : cases) {
    FontFixture f("<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /W " + w + " >>] >>");
    EXPECT_EQ(f.decoder().widths(), expected) << w;
    EXPECT_EQ(f.decoder().defaultWidth(), 1000);
  }
}

TEST(FontDecoderTest, DifferencesAndGlyphNames) {
  // Names count up from the last number. /A comes before any number and is dropped, the string (x)
  // is skipped without using up a code, so /s gets 6, and 300 is beyond a single byte, so /t is
  // dropped.
  FontFixture f(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [/A 65 /B /C "
      "1 /f_i /a.sc /g123 /Z /uni00E9 (x) /s 300 /t] >> /FirstChar 65 /Widths [10 20] >>");
  const auto& d = f.decoder();
  EXPECT_EQ(d.differences(), (std::map<std::int64_t, std::string>{{65, "B"},
                                                                  {66, "C"},
                                                                  {1, "f_i"},
                                                                  {2, "a.sc"},
                                                                  {3, "g123"},
                                                                  {4, "Z"},
                                                                  {5, "uni00E9"},
                                                                  {6, "s"}}));
  EXPECT_TRUE(d.reliable());
  // f_i gives both its letters, a.sc loses its suffix and uni00E9 is read as a code point. The
  // name g123 tells nothing, so code 3 reads as U+0003, and 0x80, which has no entry, falls back
  // to the Windows encoding's euro sign.
  auto glyphs = d.decode("AB\x01\x02\x03\x04\x05\x06\x80");
  EXPECT_EQ(texts(glyphs), "BCfia\x03Z\u00E9s\u20AC");
  // Widths go by code from /FirstChar, whatever the glyph is named: 65 gives 10 and 66 gives 20.
  // Code 1 is outside the list and gets 500.
  EXPECT_EQ(glyphs[0].width, 10);
  EXPECT_EQ(glyphs[1].width, 20);
  EXPECT_EQ(glyphs[2].width, 500);
}

TEST(FontDecoderTest, NamedBaseEncodings) {
  struct Case {
    std::string encoding;
    std::string bytes;
    std::string text;
  };
  // The same byte shows which table was used: 0x8E is U+00E9 in Mac Roman and U+017D in Windows
  // encoding, which is also what a simple font marked /Identity-H gets. Codes without a character
  // read as U+FFFD. In the last case 142 is 0x8E, so /Differences replaces that one while 0x8F
  // keeps its Mac Roman meaning.
  const std::vector<Case> cases = {
      {"/MacRomanEncoding", "\x8E\xCA\xDB\xD5", "\u00E9 \u00A4\u2019"},
      {"/WinAnsiEncoding", "\x8E\x80\x81", "\u017D\u20AC\uFFFD"},
      {"/StandardEncoding", "'`\xAE\xE1\x80", "\u2019\u2018\uFB01\u00C6\uFFFD"},
      {"/MacExpertEncoding", "A", "\uFFFD"},
      {"/Identity-H", "\x8E", "\u017D"},
      {"<< /BaseEncoding /MacRomanEncoding /Differences [142 /Egrave] >>", "\x8E\x8F",
       "\u00C8\u00E8"},
  };
  for (const auto& c : cases) {
    FontFixture f("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding " + c.encoding + " >>");
    EXPECT_EQ(texts(f.decoder().decode(c.bytes)), c.text) << c.encoding;
  }
  // A subset that maps its space through ToUnicode: code 32, beyond its last code, is no space
  // of the font, though the fallback encoding would read it as one.
  FontFixture subset(
      "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+DejaVuSans /FirstChar 0 /LastChar 2 "
      "/Widths [0 610 317] /ToUnicode @TU >>",
      "begincmap 2 beginbfchar <01> <0054> <02> <0020> endbfchar endcmap");
  // Code 2 maps to U+0020, and its entry in /Widths is 317.
  EXPECT_EQ(subset.decoder().spaceWidth(), 317);

  FontFixture none("<< /Type /Font /Subtype /TrueType /BaseFont /X >>");
  EXPECT_EQ(texts(none.decoder().decode("\x8E")), "\u017D");
  // Text is still produced through the fallback encoding, but it counts as reliable only when the
  // font names an encoding the decoder knows; /Custom is not one.
  EXPECT_FALSE(none.decoder().reliable());
  EXPECT_TRUE(FontFixture("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>")
                  .decoder()
                  .reliable());
  EXPECT_FALSE(
      FontFixture("<< /Type /Font /Subtype /Type1 /Encoding /Custom >>").decoder().reliable());
}

TEST(FontDecoderTest, StandardFontWidths) {
  // The subset prefix before "+" is ignored when the name is matched to a standard font. Courier
  // has one width for all its glyphs, so even code 1, which stands for no glyph, gets 600.
  FontFixture courier("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Courier-Bold >>");
  EXPECT_EQ(courier.decoder().defaultWidth(), 600);
  ASSERT_NE(courier.decoder().standardFont(), nullptr);
  EXPECT_STREQ(courier.decoder().standardFont()->name, "Courier-Bold");
  EXPECT_EQ(widthsOf(courier.decoder().decode("A\x01")), (std::vector<std::int64_t>{600, 600}));

  // /Widths cannot be matched to codes without /FirstChar, so it is ignored and the standard
  // font's own widths are used.
  FontFixture noFirst("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [1 2] >>");
  EXPECT_TRUE(noFirst.decoder().widths().empty());
  // Helvetica: i 222, W 944, space 278; code 0x01 maps to U+0001, which has no glyph.
  EXPECT_EQ(widthsOf(noFirst.decoder().decode("iW \x01")),
            (std::vector<std::int64_t>{222, 944, 278, 500}));
  EXPECT_EQ(noFirst.decoder().standardWidth("\U0001F600"), std::nullopt);

  FontFixture withWidths(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 65 /Widths [700] >>");
  // Usable /Widths rule out the standard metrics altogether: "B", outside the list, gets the
  // default 500 and not the width Times-Roman has for it.
  EXPECT_EQ(withWidths.decoder().standardFont(), nullptr);
  EXPECT_EQ(widthsOf(withWidths.decoder().decode("AB")), (std::vector<std::int64_t>{700, 500}));

  FontFixture symbol("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
  EXPECT_EQ(symbol.decoder().standardFont(), nullptr);
}

TEST(FontDecoderTest, Type3WidthsAreScaledByTheFontMatrix) {
  // Widths are brought to thousandths by the matrix: 60 * 0.01204 * 1000 is 722.4, giving 722. The
  // expected 494 is 41 * 12.04 = 493.64 rounded, so the whole part of 41.5 is what gets scaled.
  FontFixture tex(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01204 0 0 -0.01204 0 0] /FirstChar 97 "
      "/Widths [60 41.5] /CharProcs << >> /FontBBox [0 0 1 1] >>");
  EXPECT_TRUE(tex.decoder().isType3());
  EXPECT_TRUE(tex.decoder().reliable());
  EXPECT_EQ(widthsOf(tex.decoder().decode("ab")), (std::vector<std::int64_t>{722, 494}));
  // With the usual 0.001 matrix the factor is 1 and the width stays as written.
  FontFixture plain(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
      "/Widths [600] >>");
  EXPECT_EQ(plain.decoder().decode("a")[0].width, 600);
}

TEST(FontDecoderTest, DefaultsForBadEntries) {
  // A descriptor that is an array and a ToUnicode entry that is a number are treated as absent, so
  // the defaults 800 and -200 apply.
  FontFixture f(
      "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor [1 2] /ToUnicode 5 >>");
  EXPECT_FALSE(f.decoder().embedded());
  EXPECT_EQ(f.decoder().ascent(), 800);
  EXPECT_EQ(f.decoder().descent(), -200);
  EXPECT_FALSE(f.decoder().hasToUnicode());
  EXPECT_EQ(f.decoder().subtype(), "/Type1");
  EXPECT_EQ(f.decoder().base(), "/X");
  EXPECT_TRUE(f.decoder().decode("").empty());

  // The map wins for the codes it lists, so 0x41 reads as "x"; "B" is not in it and is read
  // through the encoding.
  FontFixture cmapOverrides("<< /Type /Font /Subtype /Type1 /ToUnicode @TU >>",
                            "beginbfchar <41> <0078> endbfchar");
  EXPECT_TRUE(cmapOverrides.decoder().hasToUnicode());
  EXPECT_EQ(texts(cmapOverrides.decoder().decode("AB")), "xB");
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Widths written with decimals (pdfTeX writes 555.6) keep their fraction beside the whole
// thousandths, so that a removed glyph's advance is the one the file gives; and the space a
// font maps is found.
TEST(FontDecoderTest, FractionalWidthsAndTheSpace) {
  FontFixture simple(
      "<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /FirstChar 32 /LastChar 34 /Widths "
      "[333.3 555.6 500] /Encoding /WinAnsiEncoding >>");
  const std::vector<Glyph> glyphs = simple.decoder().decode(" !\"");
  ASSERT_EQ(glyphs.size(), 3u);
  // The width is cut to its whole part, not rounded to 556; 0.6 is kept beside it, so the two add
  // up to the 555.6 in the file.
  EXPECT_EQ(glyphs[1].width, 555);
  EXPECT_NEAR(glyphs[1].widthFraction, 0.6, 1e-9);
  EXPECT_EQ(glyphs[2].widthFraction, 0);
  EXPECT_EQ(simple.decoder().spaceWidth(), 333);

  // Code 3 has 277.8 from its list, code 4 takes the default 600.5, and codes 5 and 6 share the
  // range's 444.4, so each source of a width must keep its fraction. Code 3 is also the mapped
  // space, whose width is given as the whole part, 277.
  FontFixture cid(
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /ToUnicode @TU /DescendantFonts [<< "
      "/Subtype /CIDFontType2 /DW 600.5 /W [3 [277.8] 5 6 444.4] >>] >>",
      "begincmap 2 beginbfchar <0003> <0020> <0004> <0041> endbfchar endcmap");
  const std::vector<Glyph> shown =
      cid.decoder().decode(std::string("\x00\x03\x00\x04\x00\x05\x00\x06", 8));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_NEAR(shown[0].widthFraction, 0.8, 1e-9);
  EXPECT_NEAR(shown[1].widthFraction, 0.5, 1e-9);  // the default width
  EXPECT_NEAR(shown[2].widthFraction, 0.4, 1e-9);
  EXPECT_NEAR(shown[3].widthFraction, 0.4, 1e-9);
  EXPECT_EQ(cid.decoder().spaceWidth(), 277);

  // A subset that maps its space through ToUnicode: code 32, beyond its last code, is no space
  // of the font, though the fallback encoding would read it as one.
  FontFixture subset(
      "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+DejaVuSans /FirstChar 0 /LastChar 2 "
      "/Widths [0 610 317] /ToUnicode @TU >>",
      "begincmap 2 beginbfchar <01> <0054> <02> <0020> endbfchar endcmap");
  EXPECT_EQ(subset.decoder().spaceWidth(), 317);

  // Code 32 is the glyph /a here and no other code is mapped to a space, so there is no space
  // width to give.
  FontFixture none(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /Widths [500] "
      "/Encoding << /Differences [32 /a] >> >>");
  EXPECT_EQ(none.decoder().spaceWidth(), std::nullopt);
}

}  // namespace
}  // namespace velkano
