/*
 * Runs ContentEditor on small hand-written content streams and compares the rewritten bytes, the
 * changed flag and the fonts recorded as matched with expected values. The fixture builds a
 * one-page document with two fonts of known widths, so each expected displacement can be worked
 * out by hand from glyph widths, font size and spacing. Lower-level tests cover number text, hex
 * text and glyph matching; the tables after them send whole streams through edit and editTerms.
 * Within one fixture test the calls share `matched`, so a test that counts fonts after other edits
 * clears it first. The last tests cover marked-content properties, written inline or named in the
 * resources.
 */
#include "precision/content_editor.h"

#include <gtest/gtest.h>

#include "pdf/content_tokenizer.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

// Codes 32..122: the space 250 wide, "b" 556, everything else 500.
std::string widthsFont() {
  // Writes 91 widths, one for each code from /FirstChar 32 to /LastChar 122. The loop bounds and
  // those two entries must change together, or widths shift to other codes. "b" differs from its
  // neighbours so that an expected number shows which glyph was removed: -556 can only be "b",
  // -500 cannot.
  std::string widths;
  for (int code = 32; code <= 122; ++code) {
    widths += code == 32 ? "250 " : code == 'b' ? "556 " : "500 ";
  }
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
         "/FirstChar 32 /LastChar 122 /Widths [" +
         widths + "] >>";
}

// GoogleTest makes a new fixture object for each test, so the document, the font scope and an
// empty `matched` are set up afresh and nothing carries over from one test to the next.
class ContentEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PdfBuilder b;
    // F1 and F2 have the same widths but are two separate objects. A word may change font halfway
    // without changing the arithmetic, while `matched` still tells the fonts apart by object ID.
    int f1 = b.add(widthsFont());
    int f2 = b.add(widthsFont());
    // The page's own content stays empty. The tests pass their streams in as strings, and the
    // document serves only to supply /Resources with the two fonts.
    int content = b.addStream("", "");
    // The page names its parent and the parent lists the page, so the parent's object number has
    // to exist before either body can be written. It is reserved here and filled in by set() once
    // the page is known.
    int pages = b.reserve();
    int page = b.add("<< /Type /Page /Parent " + testing::PdfBuilder::ref(pages) +
                     " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                     testing::PdfBuilder::ref(f1) + " /F2 " + testing::PdfBuilder::ref(f2) +
                     " >> >> /Contents " + testing::PdfBuilder::ref(content) + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + testing::PdfBuilder::ref(page) + "] /Count 1 >>");
    path = dir.write("in.pdf", b.build(b.add("<< /Type /Catalog /Pages " +
                                             testing::PdfBuilder::ref(pages) + " >>")));
    doc = std::make_unique<QPDFDocument>(path);
    scope = std::make_unique<FontScope>(*doc, doc->get(*doc->page(0), "/Resources"));
    decoder = scope->decoder("F1");
  }
  // Adds to the fixture's `matched` and does not empty it first, so after several calls the set
  // can hold fonts from earlier ones.
  ContentEditor::EditResult edit(const std::string& content, const std::string& target) {
    return ContentEditor::edit(content, target, *scope, matched);
  }
  // Turns the operand text into the item list that rewriteShow takes. An array operand gives its
  // items, and a single string such as "(abc)" becomes a list of one, so both Tj and TJ forms run
  // through the same call. The operand must hold at least one token, since tokens[0] is read
  // unchecked.
  std::string rewrite(const std::string& content,
                      const ContentEditor::RemovalSet& removal,
                      double fontSize,
                      double tc = 0,
                      double tw = 0) {
    auto tokens = ArrayBuilder::build(ContentTokenizer::tokenize(content));
    std::vector<PDFToken> items = tokens[0].kind == PDFToken::Kind::array
                                      ? *tokens[0].items()
                                      : std::vector<PDFToken>{tokens[0]};
    return ContentEditor::rewriteShow(items, *decoder, removal, 0, fontSize, tc, tw, 1)
        .serialized();
  }

  // Members are destroyed in reverse order: the scope goes before the document it was built from,
  // and the document before the directory its file was written to. Keep this order when adding
  // members.
  TempDir dir;
  std::filesystem::path path;
  std::unique_ptr<QPDFDocument> doc;
  std::unique_ptr<FontScope> scope;
  std::shared_ptr<const FontDecoder> decoder;
  ContentEditor::FontSet matched;
};

// The indexes in `removal` count glyphs across all strings of the operand and skip the numbers: in
// "[(ab) -50 (cd)]", {1, 2} means "b" and "c". `tc` and `tw` are the operands of Tc and Tw, not
// yet divided by the font size.
struct RewriteCase {
  const char* name;
  std::string operand;
  ContentEditor::RemovalSet removal;
  double fontSize, tc, tw;
  std::string expected;
};

TEST_F(ContentEditorTest, RewriteShowTable) {
  // A removed glyph is replaced by width + spacing * 1000 / font size, negated because TJ
  // subtracts its numbers. With "b" at size 10 and tc 1 that is 556 + 100, so -656; a space with
  // tw 2 gives 250 + 200, so -450. All of "abc" gives 1556 + 300 = 1856 in one number. Numbers
  // already in the array stay separate, as in -556 -50 -500. A string that loses a glyph is
  // written in hex, and one that loses none keeps its literal form.
  const RewriteCase cases[] = {
      {"middle glyph", "(abc)", {1}, 12, 0, 0, "[ <61> -556 <63> ]"},
      {"character spacing", "(abc)", {1}, 10, 1, 0, "[ <61> -656 <63> ]"},
      {"word spacing on a space", "(a c)", {1}, 10, 0, 2, "[ <61> -450 <63> ]"},
      {"everything", "(abc)", {0, 1, 2}, 10, 1, 0, "[ -1856 ]"},
      {"first glyph", "(abc)", {0}, 12, 0, 0, "[ -500 <6263> ]"},
      {"stretch across a number",
       "[(ab) -50 (cd)]",
       {1, 2},
       12,
       0,
       0,
       "[ <61> -556 -50 -500 <64> ]"},
      {"untouched string stays literal",
       "[(ab) -50 (cd)]",
       {0},
       12,
       0,
       0,
       "[ -500 <62> -50 (cd) ]"},
      {"font size 0 counts as 12", "(abc)", {1}, 0, 1.2, 0, "[ <61> -656 <63> ]"},
      {"index outside the items", "(abc)", {7}, 12, 0, 0, "[ (abc) ]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite(c.operand, c.removal, c.fontSize, c.tc, c.tw), c.expected) << c.name;
  }
}

// A removed glyph takes the advance the file gives, fractions of a thousandth included: the
// glyphs after it stay exactly where they were.
TEST_F(ContentEditorTest, RemovedAdvanceKeepsFractionalWidths) {
  // Builds its own document because the fixture's fonts have whole widths only. "bc" gives 555.6 +
  // 444.4 = 1000 exactly, which would come out as 1000 too if each width were rounded first (556 +
  // 444), so "b" alone is checked as well: it must stay 555.6.
  testing::PdfBuilder pdf;
  const int font = pdf.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /FirstChar 97 /LastChar 99 /Widths "
      "[500 555.6 444.4] >>");
  const int content = pdf.addStream("", "");
  const int pages = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + testing::PdfBuilder::ref(pages) +
                           " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           testing::PdfBuilder::ref(font) + " >> >> /Contents " +
                           testing::PdfBuilder::ref(content) + " >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + testing::PdfBuilder::ref(page) + "] /Count 1 >>");
  QPDFDocument fractional(dir.write(
      "fractional.pdf",
      pdf.build(pdf.add("<< /Type /Catalog /Pages " + testing::PdfBuilder::ref(pages) + " >>"))));
  FontScope fonts(fractional, fractional.get(*fractional.page(0), "/Resources"));
  ContentEditor::FontSet fontsMatched;
  EXPECT_EQ(ContentEditor::edit("BT /F1 10 Tf (abc) Tj ET", "bc", fonts, fontsMatched).content,
            "BT\n/F1\n10\nTf\n[ <61> -1000 ]\nTJ\nET");
  EXPECT_EQ(ContentEditor::edit("BT /F1 10 Tf (abc) Tj ET", "b", fonts, fontsMatched).content,
            "BT\n/F1\n10\nTf\n[ <61> -555.6 <63> ]\nTJ\nET");
}

// At size 10 a spacing of -5 adds -500 to the 500 of "a". The sum is 0, and the array then starts
// with the remaining string instead of a useless 0.
TEST_F(ContentEditorTest, ZeroWidthStretchLeavesNoNumber) {
  // Character spacing that cancels the glyph's width exactly.
  EXPECT_EQ(rewrite("(abc)", {0}, 10, -5), "[ <6263> ]");
}

TEST(ContentEditorNumberTest, DisplacementText) {
  // The text is the advance with its sign turned, so -250 gives "250". PDF numbers have no
  // exponent form, which is why the table includes very small and very large values: 0.00004
  // becomes "-0" while 0.0001 is kept. Rounding may carry into a new digit, as in 99999.96 to
  // 100000, yet 1234567.891 keeps its decimals.
  const std::pair<double, const char*> cases[] = {{123.456789, "-123.457"},
                                                  {0.00004, "-0"},
                                                  {556, "-556"},
                                                  {0.5, "-0.5"},
                                                  {-250, "250"},
                                                  {0.0001, "-0.0001"},
                                                  {1234567.891, "-1234567.891"},
                                                  {99999.96, "-100000"},
                                                  {999999.99996, "-1000000"}};
  for (const auto& [advance, text] : cases) {
    EXPECT_EQ(ContentEditor::displacementText(advance), text) << advance;
  }
}

TEST(ContentEditorNumberTest, HexString) {
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty. Each byte gives two lower-case digits, with leading zeros kept.
  EXPECT_EQ(ContentEditor::hexString(std::string("\x00\xff\x4a", 3)),
            (std::vector<std::string>{"00", "ff", "4a"}));
  EXPECT_TRUE(ContentEditor::hexString("").empty());
}

// Makes one glyph per text, 500 wide. Code and bytes come from the first byte only, so a ligature
// such as "fi" or a multi-byte text is still a single glyph that carries the whole text.
std::vector<Glyph> glyphs(const std::vector<std::string>& texts) {
  std::vector<Glyph> result;
  for (const std::string& t : texts) {
    result.push_back(Glyph{static_cast<unsigned char>(t[0]), t.substr(0, 1), t, 500});
  }
  return result;
}

TEST(ContentEditorMatchTest, FindTargetRuns) {
  using Ranges = std::vector<ContentEditor::RunRange>;
  // Ranges are half-open glyph indexes, found from left to right without overlap: "aa" in "aaa"
  // gives {0, 2} alone, while adjacent matches stay two ranges. A match that begins inside a glyph
  // takes that whole glyph, so "ix" over "fi", "x" covers both. Case counts, a space is not
  // skipped, and an empty target matches nothing.
  auto hello = glyphs({"H", "e", "l", "l", "o"});
  EXPECT_EQ(ContentEditor::findTargetRuns(hello, "Hello"), (Ranges{{0, 5}}));
  EXPECT_EQ(ContentEditor::findTargetRuns(hello, "hello"), Ranges{});
  EXPECT_EQ(ContentEditor::findTargetRuns(glyphs({"a", "a", "a"}), "aa"), (Ranges{{0, 2}}));
  EXPECT_EQ(ContentEditor::findTargetRuns(glyphs({"fi", "x"}), "ix"), (Ranges{{0, 2}}));
  EXPECT_EQ(ContentEditor::findTargetRuns(glyphs({"a", "b"}), "a b"), Ranges{});
  EXPECT_EQ(ContentEditor::findTargetRuns(hello, ""), Ranges{});
  EXPECT_EQ(ContentEditor::findTargetRuns(glyphs({"x", "a", "b", "a", "b"}), "ab"),
            (Ranges{{1, 3}, {3, 5}}));
}

// Glyph texts in plain ASCII and in other UTF-8 (two- and four-byte, broken) mixed in one
// run: every text counts by its scalars, a broken sequence as U+FFFD.
TEST(ContentEditorMatchTest, FindTargetRunsMixesAsciiAndOtherScalars) {
  using Ranges = std::vector<ContentEditor::RunRange>;
  // The third text is split into two literals because "b" is a hex digit and would otherwise be
  // read as part of the \x80 escape. That glyph carries two scalars, so the first target below
  // ends inside it and the second begins inside it; both ranges include the glyph whole.
  auto run = glyphs({"a", "\xC3\xA9",
                     "\xF0\x9D\x90\x80"
                     "b",
                     "\xFF", "c"});
  EXPECT_EQ(ContentEditor::findTargetRuns(run, "a\xC3\xA9\xF0\x9D\x90\x80"), (Ranges{{0, 3}}));
  EXPECT_EQ(ContentEditor::findTargetRuns(run,
                                          "b\xEF\xBF\xBD"
                                          "c"),
            (Ranges{{2, 5}}));
  // An accented letter is a scalar of its own and does not match its base letter.
  EXPECT_EQ(ContentEditor::findTargetRuns(run, "e"), Ranges{});
}

// `changed` tells whether a target was removed, not whether the bytes differ. A stream without a
// match can still come back written one token per line, or without its optional-content marks.
struct EditCase {
  const char* name;
  std::string content;
  std::string target;
  bool changed;
  std::string expected;  // "" = no check of the bytes
};

TEST_F(ContentEditorTest, EditTable) {
  // The spacing cases are chosen so that a wrong text state shows in the number. After the missing
  // font, "b" is measured with F1 at the new size 10: 556 + 100 = 656. If Q failed to restore Tc,
  // the 556 would be 756, and if it failed to restore size 10 from 20, the 656 would be 606. A "
  // show carries word spacing first and character spacing second, so 2 1 becomes 2 Tw and 1 Tc,
  // and "a" takes 500 + 100.
  const EditCase cases[] = {
      {"no Tf", "BT (Hello) Tj ET", "Hello", false, "BT\n(Hello)\nTj\nET"},
      {"split across two Tj", "BT /F1 12 Tf (Hel) Tj (lo) Tj ET", "Hello", true,
       "BT\n/F1\n12\nTf\n[ -1500 ]\nTJ\n[ -1000 ]\nTJ\nET"},
      {"vertical move ends the run", "BT /F1 12 Tf (Hel) Tj 0 -14 Td (lo) Tj ET", "Hello", false,
       ""},
      {"horizontal move keeps the run", "BT /F1 12 Tf (Hel) Tj 10 0 Td (lo) Tj ET", "Hello", true,
       ""},
      // The next-line shows are edited as the operators they stand for.
      {"quote show", "BT /F1 10 Tf 12 TL (abc) ' ET", "b", true,
       "BT\n/F1\n10\nTf\n12\nTL\nT*\n[ <61> -556 <63> ]\nTJ\nET"},
      {"double-quote show sets the spacings it carries", "BT /F1 10 Tf 2 1 (a b) \" ET", "a", true,
       "BT\n/F1\n10\nTf\n2\nTw\n1\nTc\nT*\n[ -600 <2062> ]\nTJ\nET"},
      {"quote show without a string operand stays", "BT /F1 10 Tf 5 ' (abc) Tj ET", "zz", false,
       ""},
      {"quote show starts a new line", "BT /F1 10 Tf (Hel) Tj (lo) ' ET", "Hello", false, ""},
      {"name operand passes through", "BT /F1 12 Tf /Hello Tj ET", "Hello", false, ""},
      {"two occurrences in one operator", "BT /F1 10 Tf (abXab) Tj ET", "ab", true,
       "BT\n/F1\n10\nTf\n[ -1056 <58> -1056 ]\nTJ\nET"},
      {"optional content stripped, no match", "/OC /L BDC BT /F1 9 Tf (x) Tj ET EMC q Q", "zz",
       false, "q\nQ"},
      {"missing font keeps the current one at the new size",
       "BT /F1 12 Tf /Nope 10 Tf 1 Tc (abc) Tj ET", "b", true,
       "BT\n/F1\n12\nTf\n/Nope\n10\nTf\n1\nTc\n[ <61> -656 <63> ]\nTJ\nET"},
      // The text state belongs to the graphics state: Q brings Tc 0 back.
      {"Q restores the spacing", "BT /F1 10 Tf q 2 Tc Q (abc) Tj ET", "b", true,
       "BT\n/F1\n10\nTf\nq\n2\nTc\nQ\n[ <61> -556 <63> ]\nTJ\nET"},
      {"Q restores the size", "BT /F1 10 Tf 1 Tc q /F1 20 Tf Q (abc) Tj ET", "b", true,
       "BT\n/F1\n10\nTf\n1\nTc\nq\n/F1\n20\nTf\nQ\n[ <61> -656 <63> ]\nTJ\nET"},
      {"unbalanced Q is ignored", "BT /F1 10 Tf 1 Tc Q (abc) Tj ET", "b", true,
       "BT\n/F1\n10\nTf\n1\nTc\nQ\n[ <61> -656 <63> ]\nTJ\nET"},
  };
  for (const auto& c : cases) {
    ContentEditor::EditResult result = edit(c.content, c.target);
    EXPECT_EQ(result.changed, c.changed) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(result.content, c.expected) << c.name;
    }
  }
}

// A term's space also matches the place where the text moves to a new line inside one text
// object; a line-end hyphen matches the term's hyphen or nothing.
TEST_F(ContentEditorTest, TermsWrappedAtALineMove) {
  // Some cases use T* without TL, where the leading is 0 and the baseline does not move; the
  // operator still counts as a line move. In the case with a space before the move, that space
  // goes with the word: 500 + 556 + 250 = 1306. In "same line without a space", "ab" is 10.56 wide
  // at size 10 and the Td moves by 10, so no gap is left. A line-end hyphen is removed with the
  // word, giving 5 * 500 = 2500 for "ACCT-".
  const EditCase cases[] = {
      {"T*", "BT /F1 10 Tf 12 TL (ab) Tj T* (cd) Tj ET", "ab cd", true,
       "BT\n/F1\n10\nTf\n12\nTL\n[ -1056 ]\nTJ\nT*\n[ -1000 ]\nTJ\nET"},
      {"Td", "BT /F1 10 Tf (ab) Tj 0 -12 Td (cd) Tj ET", "ab cd", true, ""},
      {"TD", "BT /F1 10 Tf (ab) Tj -20 -12 TD (cd) Tj ET", "ab cd", true, ""},
      {"Tm", "BT /F1 10 Tf (ab) Tj 1 0 0 1 72 700 Tm (cd) Tj ET", "ab cd", true, ""},
      {"quote", "BT /F1 10 Tf 12 TL (ab) Tj (cd) ' ET", "ab cd", true, ""},
      {"double quote", "BT /F1 10 Tf 12 TL (ab) Tj 0 0 (cd) \" ET", "ab cd", true, ""},
      {"space before the move", "BT /F1 10 Tf 12 TL (x ab ) Tj T* (cd y) Tj ET", "ab cd", true,
       "BT\n/F1\n10\nTf\n12\nTL\n[ <7820> -1306 ]\nTJ\nT*\n[ -1000 <2079> ]\nTJ\nET"},
      {"font changed on the new line", "BT /F1 10 Tf (ab) Tj T* /F2 10 Tf (cd) Tj ET", "ab cd",
       true, ""},
      // The next text object starts on the next line: the text runs on across ET ... BT.
      {"two text objects", "BT /F1 10 Tf (ab) Tj ET BT /F1 10 Tf 0 -12 Td (cd) Tj ET", "ab cd",
       true, ""},
      {"move before the first show", "BT /F1 10 Tf T* (ab) Tj ET", "x ab", false, ""},
      {"same line without a space", "BT /F1 10 Tf (ab) Tj 10 0 Td (cd) Tj ET", "ab cd", false, ""},
      {"another word between", "BT /F1 10 Tf (ab) Tj T* (x cd) Tj ET", "ab cd", false, ""},
      {"hyphenated word", "BT /F1 10 Tf (Transyl-) Tj T* (vania) Tj ET", "Transylvania", true, ""},
      {"hyphen kept in the term", "BT /F1 10 Tf (ACCT-) Tj T* (4417) Tj ET", "ACCT-4417", true,
       "BT\n/F1\n10\nTf\n[ -2500 ]\nTJ\nT*\n[ -2000 ]\nTJ\nET"},
      {"hyphen inside a line stays", "BT /F1 10 Tf (ACCT-4417) Tj ET", "ACCT4417", false, ""},
  };
  for (const auto& c : cases) {
    ContentEditor::EditResult result = edit(c.content, c.target);
    EXPECT_EQ(result.changed, c.changed) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(result.content, c.expected) << c.name;
    }
  }
  // Each run of a wrapped occurrence marks its own font.
  matched.clear();
  edit("BT /F1 10 Tf (ab) Tj T* /F2 10 Tf (cd) Tj ET", "ab cd");
  // Both halves have the same widths, so only this count shows that the font of the second line
  // was recorded too.
  EXPECT_EQ(matched.size(), 2u);
}

// Where the glyphs stand decides what stands between them: a gap a reader takes for a word
// space matches a term's space (the glyphs on both sides go, the gap stays), a word runs on
// across shows, fonts and text objects where its glyphs touch, and the near misses stay.
// The fonts here: every glyph 500 wide, "b" 556, the space 250.
TEST_F(ContentEditorTest, WordGapsAndTextObjects) {
  // At size 10, "ab" is 10.56 wide. A Td of 15 leaves a gap of 4.44, a word space; a Td of 11
  // leaves 0.44, and the word runs on. With Tz 50 the glyphs take 5.28, so a move of 8 leaves 2.72
  // and is a word space, while without Tz it would overlap by 2.56. "SEC" is 15 wide, so text
  // starting at 87 touches text that began at 72, whether Td or cm puts it there. Many rows come
  // in pairs, one form of the term found and the other not.
  const EditCase cases[] = {
      {"TJ word gap", "BT /F1 10 Tf [(ab)-333(cd)] TJ ET", "ab cd", true,
       "BT\n/F1\n10\nTf\n[ -1056 -333 -1000 ]\nTJ\nET"},
      {"TJ word gap is no glued word", "BT /F1 10 Tf [(ab)-333(cd)] TJ ET", "abcd", false, ""},
      {"TJ kern inside a word", "BT /F1 10 Tf [(ab)-100(cd)] TJ ET", "abcd", true, ""},
      {"TJ kern is no word gap", "BT /F1 10 Tf [(ab)-100(cd)] TJ ET", "ab cd", false, ""},
      {"Td along the line", "BT /F1 10 Tf 72 700 Td (ab) Tj 15 0 Td (cd) Tj ET", "ab cd", true, ""},
      {"Td along the line is no glued word", "BT /F1 10 Tf 72 700 Td (ab) Tj 15 0 Td (cd) Tj ET",
       "abcd", false, ""},
      {"Td to just after the glyph", "BT /F1 10 Tf 72 700 Td (ab) Tj 11 0 Td (cd) Tj ET", "abcd",
       true, ""},
      {"Tm along the line", "BT /F1 10 Tf 1 0 0 1 72 700 Tm (ab) Tj 1 0 0 1 88 700 Tm (cd) Tj ET",
       "ab cd", true, ""},
      {"Tz narrows the glyphs before a move",
       "BT /F1 10 Tf 50 Tz 72 700 Td (ab) Tj 8 0 Td (cd) Tj ET", "ab cd", true, ""},
      {"the same move without Tz overlaps", "BT /F1 10 Tf 72 700 Td (ab) Tj 8 0 Td (cd) Tj ET",
       "ab cd", false, ""},
      {"word split over two text objects",
       "BT /F1 10 Tf 72 700 Td (SEC) Tj ET BT /F1 10 Tf 87 700 Td (RET) Tj ET", "SECRET", true,
       "BT\n/F1\n10\nTf\n72\n700\nTd\n[ -1500 ]\nTJ\nET\nBT\n/F1\n10\nTf\n87\n700\nTd\n[ -1500 "
       "]\nTJ\nET"},
      {"two text objects far apart on one line",
       "BT /F1 10 Tf 72 700 Td (SEC) Tj ET BT /F1 10 Tf 200 700 Td (RET) Tj ET", "SECRET", false,
       ""},
      {"two text objects far apart are two words",
       "BT /F1 10 Tf 72 700 Td (SEC) Tj ET BT /F1 10 Tf 200 700 Td (RET) Tj ET", "SEC RET", true,
       ""},
      {"each object in q and Q with its colour",
       "q 0 0 0 rg BT 72 700 Td /F1 10 Tf (SEC) Tj ET Q q 0 0 0 rg BT 87 700 Td /F1 10 Tf (RET) "
       "Tj ET Q",
       "SECRET", true,
       "q\n0\n0\n0\nrg\nBT\n72\n700\nTd\n/F1\n10\nTf\n[ -1500 "
       "]\nTJ\nET\nQ\nq\n0\n0\n0\nrg\nBT\n87\n"
       "700\nTd\n/F1\n10\nTf\n[ -1500 ]\nTJ\nET\nQ"},
      {"the next object placed by cm",
       "BT /F1 10 Tf 72 700 Td (SEC) Tj ET q 1 0 0 1 87 700 cm BT /F1 10 Tf (RET) Tj ET Q",
       "SECRET", true, ""},
      {"the next object on the next line",
       "BT /F1 10 Tf 72 700 Td (Jonathan) Tj ET BT /F1 10 Tf 72 686 Td (Harker) Tj ET",
       "Jonathan Harker", true, ""},
      {"the next line is no glued word",
       "BT /F1 10 Tf 72 700 Td (Jonathan) Tj ET BT /F1 10 Tf 72 686 Td (Harker) Tj ET",
       "JonathanHarker", false, ""},
      {"two fonts without a gap", "BT /F1 10 Tf 72 700 Td (Jonathan) Tj /F2 10 Tf (Harker) Tj ET",
       "Jonathan Harker", false, ""},
      {"two fonts without a gap are one word",
       "BT /F1 10 Tf 72 700 Td (Jonathan) Tj /F2 10 Tf (Harker) Tj ET", "JonathanHarker", true, ""},
      {"drawn without a gap", "BT /F1 10 Tf 72 700 Td (JonathanHarker) Tj ET", "Jonathan Harker",
       false, ""},
      {"letter-spaced by Tc", "BT /F1 10 Tf 72 700 Td 3 Tc (Transylvania) Tj ET", "Transylvania",
       true, ""},
      {"letter-spaced by TJ numbers",
       "BT /F1 10 Tf [(T) -300 (r) -300 (a) -300 (n) -300 (s)] TJ ET", "Trans", true,
       "BT\n/F1\n10\nTf\n[ -500 -300 -500 -300 -500 -300 -500 -300 -500 ]\nTJ\nET"},
      {"letter-spaced glyph by glyph", "BT /F1 10 Tf 3 Tc (T) Tj (r) Tj (a) Tj (n) Tj (s) Tj ET",
       "Trans", true, ""},
      {"a kerned pair in letter-spaced text",
       "BT /F1 10 Tf [(Tr) -300 (a) -300 (n) -300 (s)] TJ ET", "Trans", true, ""},
      {"three letters together are no letter-spacing",
       "BT /F1 10 Tf [(Tra) -300 (n) -300 (s)] TJ ET", "Trans", false, ""},
      {"spelled out with spaces", "BT /F1 10 Tf (T r a n s) Tj ET", "Trans", true, ""},
  };
  // The letter-spacing rows above show the limit of that rule: gaps of 300 thousandths are read as
  // spacing inside a word when the letters stand alone or at most in a pair, but "Tra" standing
  // together makes the same gaps separate words.
  for (const auto& c : cases) {
    ContentEditor::EditResult result = edit(c.content, c.target);
    EXPECT_EQ(result.changed, c.changed) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(result.content, c.expected) << c.name;
    }
  }
}

// The streams of a page are edited as one: the font selected in the first serves the second,
// and a word drawn half in each is found.
TEST_F(ContentEditorTest, PageStreamsAreOneText) {
  // The second stream has no Tf and no position of its own; it depends on font, size and pen
  // position left by the first. "SEC" ends the first stream and "RET" opens the second, and each
  // leaves 1500 in its own stream, next to the kept "the " and " plan".
  std::vector<Bytes> streams = {"q BT /F1 10 Tf 72 700 Td (the SEC) Tj", "(RET plan) Tj ET Q",
                                "BT /F1 10 Tf 72 600 Td (kept) Tj ET"};
  const std::vector<bool> changed =
      ContentEditor::editPageTerms(streams, {"SECRET"}, *scope, matched);
  // One flag per stream, in order. A stream whose flag is false keeps its bytes and is not written
  // out anew.
  EXPECT_EQ(changed, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(streams[0], "q\nBT\n/F1\n10\nTf\n72\n700\nTd\n[ <74686520> -1500 ]\nTJ");
  EXPECT_EQ(streams[1], "[ -1500 <20706c616e> ]\nTJ\nET\nQ");
  EXPECT_EQ(streams[2], "BT /F1 10 Tf 72 600 Td (kept) Tj ET");  // untouched, as written
  // One stream at a time knows no font in the second.
  Bytes second = "(RET plan) Tj ET Q";
  EXPECT_FALSE(ContentEditor::editTerms(second, {"RET"}, *scope, matched));
}

// In one walk, a later term sees the glyphs of a wrapped occurrence removed by an earlier one.
TEST_F(ContentEditorTest, EditTermsAppliesWrappedTermsInTurn) {
  // "ab cd" takes the first "ab" and the "cd" on the next line. The term "ab" then finds the one
  // on the third line, and the leading "x " stays as <7820>.
  Bytes content = "BT /F1 10 Tf 12 TL (x ab) Tj T* (cd) Tj T* (ab) Tj ET";
  EXPECT_TRUE(ContentEditor::editTerms(content, {"ab cd", "ab"}, *scope, matched));
  EXPECT_EQ(
      content,
      "BT\n/F1\n10\nTf\n12\nTL\n[ <7820> -1056 ]\nTJ\nT*\n[ -1000 ]\nTJ\nT*\n[ -1056 ]\nTJ\nET");
}

TEST_F(ContentEditorTest, MatchedFontsGainTheRunFontOnly) {
  // Showing text in a font is not enough to record it: F1 is used here, but nothing in the run
  // matches.
  edit("BT /F1 12 Tf (zz) Tj ET", "Hello");
  EXPECT_TRUE(matched.empty());
  edit("BT /F2 12 Tf (Hello) Tj ET", "Hello");
  // A fatal check, because the next line reads the first element, and an empty set has none.
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_EQ(*matched.begin(), scope->decoder("F2")->objectID());
}

TEST_F(ContentEditorTest, FontScopeResolvesAndCaches) {
  // Compares pointers, not contents: a second request must return the very decoder that SetUp
  // received. An unknown name, or a scope without resources, gives a null decoder.
  EXPECT_EQ(scope->decoder("F1"), decoder);
  EXPECT_EQ(scope->decoder("Missing"), nullptr);
  FontScope none(*doc, std::nullopt);
  EXPECT_EQ(none.decoder("F1"), nullptr);
}

TEST_F(ContentEditorTest, AWordRunsOnAcrossAFontRestore) {
  // A restore that brings another font back changes nothing in where the glyphs stand: the
  // word runs on, and both fonts lose glyphs.
  matched.clear();
  auto result = edit("BT /F1 12 Tf q /F2 12 Tf (Hel) Tj Q (lo) Tj ET", "Hello");
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(matched.size(), 2u);
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Text a marked-content sequence carries in its properties goes with its glyphs, and a
// property that spells a target takes the sequence's glyphs with it.
TEST_F(ContentEditorTest, MarkedContentTextPropertiesTable) {
  struct Case {
    const char* name;
    std::string content;
    bool changed;
    std::string expected;  // the stream written out
  };
  // Only the text entries /ActualText, /Alt and /E are dropped, so /Lang stays. In the second row
  // the property is UTF-16 with a byte order mark and spells "Hello", so the "ab" inside goes
  // (-1056), while the same "ab" after EMC stays. The /E row shows that an outer sequence loses
  // its text when glyphs go in a sequence nested within it.
  const Case cases[] = {
      {"replacement text over the removed glyphs",
       "/Span <</ActualText (Hello) /Lang (en)>> BDC BT /F1 10 Tf (Hello) Tj ET EMC", true,
       "/Span\n<<\n/Lang\n(en)\n>>\nBDC\nBT\n/F1\n10\nTf\n[ -2500 ]\nTJ\nET\nEMC"},
      {"replacement text spelling the target over other glyphs",
       "/Span <</ActualText <FEFF00480065006C006C006F>>> BDC BT /F1 10 Tf (ab) Tj ET EMC "
       "BT /F1 10 Tf (ab) Tj ET",
       true,
       "/Span\n<<\n>>\nBDC\nBT\n/F1\n10\nTf\n[ -1056 "
       "]\nTJ\nET\nEMC\nBT\n/F1\n10\nTf\n(ab)\nTj\nET"},
      {"alternate description kept where no glyph of its sequence goes",
       "/Figure <</Alt (a chart)>> BDC BT /F1 10 Tf (ab) Tj ET EMC BT /F1 10 Tf (Hello) Tj ET",
       true,
       "/Figure\n<<\n/Alt\n(a "
       "chart)\n>>\nBDC\nBT\n/F1\n10\nTf\n(ab)\nTj\nET\nEMC\nBT\n/F1\n10\nTf\n[ -2500 ]\nTJ\nET"},
      {"expansion text of an outer sequence",
       "/Span <</E (x)>> BDC /P BMC BT /F1 10 Tf (Hello) Tj ET EMC EMC", true,
       "/Span\n<<\n>>\nBDC\n/P\nBMC\nBT\n/F1\n10\nTf\n[ -2500 ]\nTJ\nET\nEMC\nEMC"},
      {"no target anywhere", "/Span <</ActualText (ab)>> BDC BT /F1 10 Tf (ab) Tj ET EMC", false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes content = c.content;
    EXPECT_EQ(ContentEditor::editTerms(content, {"Hello"}, *scope, matched), c.changed);
    // Unlike edit, which returns a rewritten stream even without a match, editTerms must leave the
    // bytes exactly as given when it returns false.
    EXPECT_EQ(content, c.changed ? c.expected : c.content);
  }
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Properties named in /Properties: a sequence that loses glyphs, or whose named properties
// spell a target, is written naming the copy without text; the others keep their names.
TEST(ContentEditorNamedPropertiesTest, SequencesThatLoseGlyphsNameTheCopy) {
  TempDir dir;
  // Each sequence stands on its own line and covers one case: glyphs spell the target, the
  // property spells it, neither does, and glyphs spell it but the properties hold no text. The
  // last name is written with an escape, #54 for "T", so it must be decoded to be found under
  // /NoText.
  const std::string content =
      "/Span /Said BDC BT /F1 10 Tf 72 700 Td (Hello) Tj ET EMC "
      "/Span /Spells BDC BT /F1 10 Tf 72 680 Td (ab) Tj ET EMC "
      "/Span /Kept BDC BT /F1 10 Tf 72 660 Td (ab) Tj ET EMC "
      "/Span /No#54ext BDC BT /F1 10 Tf 72 640 Td (Hello) Tj ET EMC";
  const std::filesystem::path path = dir.write(
      "named.pdf",
      testing::simpleDocument(
          {{content, "<< /Font << /F1 " + widthsFont() +
                         " >> /Properties << /Said << /ActualText (Greeting) /MCID 0 >> "
                         "/Spells << /Alt <FEFF00480065006C006C006F> >> /Kept << /E (ab) >> "
                         "/NoText << /MCID 3 >> >> >>"}}));
  QPDFDocument doc(path);
  FontScope scope(doc, doc.get(*doc.page(0), "/Resources"));
  ContentEditor::FontSet matched;
  std::vector<std::string> asked;
  // Stands in for whatever makes the copy: it records each name it is asked for and answers with a
  // new one, so the test can check both the requests and the names written.
  const ContentEditor::PropertiesCopy copy = [&](std::string_view name) {
    asked.emplace_back(name);
    return std::optional<std::string>(std::string(name) + "_1");
  };
  Bytes edited = content;
  EXPECT_TRUE(ContentEditor::editTerms(edited, {"Hello"}, scope, matched, copy));
  // Each name is asked for once, in stream order. /NoText is not asked for although its glyphs go,
  // because it has no text to leave out, and its name keeps the escaped spelling.
  EXPECT_EQ(asked, (std::vector<std::string>{"Said", "Spells"}));
  const std::vector<PDFToken> tokens = ContentTokenizer::tokenize(edited);
  std::vector<std::string> names;
  std::size_t shows = 0;
  // The name stands directly before BDC, so tokens are looked at in pairs. Stopping one short
  // loses nothing, as the stream ends with EMC. A show whose glyphs all go keeps only a number, so
  // counting strings counts the shows left intact.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i + 1].isOperator("BDC") && tokens[i].text()) {
      names.push_back(*tokens[i].text());
    }
    shows += tokens[i].kind == PDFToken::Kind::string ? 1 : 0;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Said_1", "Spells_1", "Kept", "No#54ext"}));
  EXPECT_EQ(shows, 1u) << edited;  // the kept "(ab)" only: "Hello" twice and the spelled "ab" go

  // Without a copy maker the glyphs go just the same and every name stays.
  Bytes plain = content;
  EXPECT_TRUE(ContentEditor::editTerms(plain, {"Hello"}, scope, matched));
  EXPECT_NE(plain.find("/Said"), std::string::npos);
  EXPECT_EQ(plain.find("_1"), std::string::npos);
}

}  // namespace
}  // namespace velkano
