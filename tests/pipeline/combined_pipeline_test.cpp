/*
 * Checks the parts the combined term-and-region redaction is built from: proving an output against
 * its input, counting lost characters, guarding size, reading file sizes, and filling the
 * verification record. The proof tests redact a three-page document once, then damage copies of
 * the result one way at a time, so that each damage shows which flag of the proof catches it.
 * Expected texts and page boxes come from the untouched input through PDFium, so those tests skip
 * when its library cannot be loaded. The counting and size tests are tables of plain values and
 * need no PDF.
 */
#include "pipeline/combined_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/qpdf_document.h"
#include "region/region_redactor.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// An empty error string means the library is usable; the tests that read pages print the string as
// their reason to skip.
bool havePdfium() {
  return PDFiumVerifier::libraryError().empty();
}

// Each line is one Tj, and T* moves down by the leading of 16, so the baselines lie at 700, 684
// and so on. The lines go into PDF literal strings unescaped: a backslash escape such as \351
// works, but an unbalanced parenthesis would break the page.
SimplePage textPage(const std::vector<std::string>& lines, std::string mediaBox = "[0 0 612 792]") {
  SimplePage page;
  page.content = "BT /F1 12 Tf 72 700 Td 16 TL\n";
  for (const std::string& line : lines) {
    page.content += "(" + line + ") Tj T*\n";
  }
  page.content += "ET\n";
  page.mediaBox = std::move(mediaBox);
  return page;
}

// Three pages: the term on pages 0 and 2, a plain page between them.
std::string threePages() {
  // Hits and region sit on pages 0 and 2, leaving page 1 as the one page whose text must come
  // through unchanged. Its octal 351 is read back from PDFium as é.
  return testing::simpleDocument({
      textPage({"Secret plan for Monday", "Ordinary words below"}),
      textPage({"Nothing to remove on this page", "Caf\\351 au lait"}),
      textPage({"Second Secret here", "Region text in the corner"}),
  });
}

// Takes a corner and a size, and hands on two opposite corners. The values are fractions of the
// page measured from the top: y 0.1 with height 0.08 on a 792 high page spans about 713 down to
// 649, which takes in the baselines 700 and 684.
RegionSelection rectOn(std::int64_t page, double x, double y, double w, double h) {
  return RegionSelection::rectangle(page, Point{x, y}, Point{x + w, y + h}, std::nullopt, true,
                                    false);
}

// A file's first page content stream replaced, or the page's /MediaBox changed, with qpdf.
void editPage(const std::filesystem::path& in,
              const std::filesystem::path& out,
              std::int64_t page,
              const std::optional<std::string>& content,
              bool growMediaBox) {
  QPDFDocument document(in);
  ObjectHandle handle = *document.page(page);
  // An empty string and no value differ here: "" blanks the first content stream, while nullopt
  // leaves the page's text as it is.
  if (content) {
    document.replaceStreamData(document.pageContentStreams(handle).front(), *content);
  }
  if (growMediaBox) {
    // A width of 620 in place of 612 changes the page box and nothing that is drawn, so only the
    // geometry check can notice it.
    ObjectHandle box = document.newArray();
    for (std::int64_t v : {0, 0, 620, 792}) {
      document.appendItem(document.newInteger(v), box);
    }
    document.setKey(handle, "/MediaBox", box);
  }
  document.write(out);
}

// The members initialize in the order they are declared: the folder has to exist before the input
// is written into it and the output path is derived from it. Page 2 carries both a term and a
// region; page 0 carries only a term.
struct ThreePageRun {
  TempDir dir;
  std::filesystem::path input = dir.write("in.pdf", threePages());
  std::filesystem::path output = dir.path() / "out.pdf";
  TermHits::TermMap terms = {{0, {"Secret"}}, {2, {"Secret"}}};
  std::vector<RegionSelection> selections = {rectOn(2, 0.05, 0.1, 0.9, 0.08)};
  std::vector<std::int64_t> targets = {0, 2};

  void redact() {
    CombinedRedactionResult result =
        RegionRedactor::redactCombined(input, output, terms, selections, TextRedactionStyle::remove,
                                       BarTone::black, ImageFillColor::black, false);
    // A fatal assertion leaves only this method, not the test that called it; the test goes on and
    // its own checks on the output then fail too.
    ASSERT_FALSE(result.requiresStrict);
  }
  // Everything expected is read from the input on each call, and only the file under judgment
  // varies. That lets the same call judge the real output, the input itself and the edited copies.
  OutputVerification verify(const std::filesystem::path& file) const {
    return CombinedPipeline::verifyOutput(
        file, PDFiumVerifier::pageTexts(input), PDFiumVerifier::pageGeometries(input), 3, terms,
        selections, targets, CombinedPipeline::markedLosses(input, terms, selections));
  }
};

TEST(CombinedPipelineVerifyOutput, ARedactedOutputIsProvenAndEditsOfItAreNot) {
  if (!havePdfium()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  ThreePageRun run;
  run.redact();
  const OutputVerification proven = run.verify(run.output);
  EXPECT_TRUE(proven.proven());
  // Comparing the whole value also pins the field the braces leave out, the count of lost
  // characters, at its default.
  EXPECT_EQ(proven, (OutputVerification{true, 0, 0, true, true, ""}));
  // Independent eyes: poppler no longer finds the term either.
  if (testing::haveProgram("pdftotext")) {
    EXPECT_EQ(testing::popplerText(run.output).find("Secret"), std::string::npos);
  }

  // The input itself: every hit and the region's characters are still there.
  const OutputVerification untouched = run.verify(run.input);
  // One "Secret" on page 0 and one on page 2.
  EXPECT_EQ(untouched.hitsAfter, 2);
  EXPECT_GT(untouched.charactersAfter, 0);
  EXPECT_TRUE(untouched.unmarkedPagesPreserved);
  EXPECT_FALSE(untouched.proven());

  // An unmarked page whose text changed by one character.
  const auto changedText = run.dir.path() / "changed-text.pdf";
  // Page 1 has no marks, so its text is compared with the input's. Hits and geometry stay good,
  // which leaves the unmarked-page flag as the one that must refuse this file.
  editPage(run.output, changedText, 1,
           "BT /F1 12 Tf 72 700 Td (Nothing to remove on this pagE) Tj ET", false);
  const OutputVerification text = run.verify(changedText);
  EXPECT_FALSE(text.unmarkedPagesPreserved);
  EXPECT_TRUE(text.geometryPreserved);
  EXPECT_EQ(text.hitsAfter, 0);
  EXPECT_FALSE(text.proven());

  // A target page's text may lose its hits, and nothing else: one that lost words beside
  // the term, or all its text, is not proven.
  const auto changedTarget = run.dir.path() / "changed-target.pdf";
  editPage(run.output, changedTarget, 0, "BT /F1 12 Tf 72 700 Td (plan) Tj ET", false);
  const OutputVerification target = run.verify(changedTarget);
  EXPECT_TRUE(target.unmarkedPagesPreserved);
  EXPECT_EQ(target.hitsAfter, 0);
  // White space is not counted: 3 + 6 for the rest of the first line and 8 + 5 + 5 for the second
  // make 27.
  EXPECT_EQ(target.charactersLost, 27);  // "for Monday Ordinary words below"
  EXPECT_FALSE(target.proven());
  const auto emptied = run.dir.path() / "emptied.pdf";
  editPage(run.output, emptied, 0, "", false);
  // The 27 from before plus the 4 letters of "plan". The 6 letters of "Secret" are allowed to go
  // and are not counted.
  EXPECT_EQ(run.verify(emptied).charactersLost, 31);
  EXPECT_FALSE(run.verify(emptied).proven());
  // The region over both lines of page 2 may take all of them.
  const auto regionPage = run.dir.path() / "region-page.pdf";
  // The same emptying as on page 0, yet nothing counts as lost, because the marked losses taken
  // from the input cover both lines under the region.
  editPage(run.output, regionPage, 2, "", false);
  EXPECT_EQ(run.verify(regionPage).charactersLost, 0);

  // A page box changed on an unmarked page.
  const auto changedBox = run.dir.path() / "changed-box.pdf";
  editPage(run.output, changedBox, 1, std::nullopt, true);
  const OutputVerification box = run.verify(changedBox);
  EXPECT_TRUE(box.unmarkedPagesPreserved);
  EXPECT_FALSE(box.geometryPreserved);
  EXPECT_FALSE(box.proven());
}

TEST(CombinedPipelineVerifyOutput, AnOutputPDFiumCannotLoadIsNotProven) {
  if (!havePdfium()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  ThreePageRun run;
  const auto broken = run.dir.write("broken.pdf", "not a PDF at all");
  // A file that yields no pages also yields no hits and no characters, so zero counts alone must
  // not pass for proof; the page count and the two preservation flags have to fail it.
  const OutputVerification result = run.verify(broken);
  EXPECT_FALSE(result.pageCountMatches);
  EXPECT_EQ(result.hitsAfter, 0);
  EXPECT_EQ(result.charactersAfter, 0);
  EXPECT_FALSE(result.unmarkedPagesPreserved);
  EXPECT_FALSE(result.geometryPreserved);
  EXPECT_FALSE(result.proven());
  // With a preflight of 0 pages the count matches, but nothing else is proven.
  EXPECT_TRUE(CombinedPipeline::verifyOutput(broken, {}, {}, 0, {}, {}, {}).pageCountMatches);
}

TEST(CombinedPipelineVerifyOutput, CanonicallyEquivalentPageTextIsPreserved) {
  if (!havePdfium()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  ThreePageRun run;
  std::vector<std::string> texts = PDFiumVerifier::pageTexts(run.input);
  ASSERT_EQ(texts.size(), 3u);
  // Page 1 read back with its "é" decomposed: the same text.
  const std::string original = texts[1];
  // In UTF-8 the é takes two bytes, so "Café" is 5 bytes long. They are replaced by a plain e
  // followed by the combining acute accent U+0301, 6 bytes that are canonically equivalent.
  const std::size_t at = original.find("Caf\xC3\xA9");
  ASSERT_NE(at, std::string::npos) << original;
  texts[1].replace(at, 5, "Cafe\xCC\x81");
  EXPECT_TRUE(CombinedPipeline::verifyOutput(run.input, texts,
                                             PDFiumVerifier::pageGeometries(run.input), 3,
                                             run.terms, {}, run.targets)
                  .unmarkedPagesPreserved);
  texts[1] = original;
  // One added letter is a real difference, which shows that the comparison above forgives only the
  // form of the characters.
  texts[1] += "x";
  const OutputVerification differs = CombinedPipeline::verifyOutput(
      run.input, texts, PDFiumVerifier::pageGeometries(run.input), 3, run.terms, {}, run.targets);
  EXPECT_FALSE(differs.unmarkedPagesPreserved);
  texts[1] = original;
  // Page 0 is in the targets, so its text is left out of the unmarked-page comparison however much
  // it differs.
  texts[0] = "anything at all";  // a target page
  const OutputVerification same = CombinedPipeline::verifyOutput(
      run.input, texts, PDFiumVerifier::pageGeometries(run.input), 3, run.terms, {}, run.targets);
  EXPECT_TRUE(same.unmarkedPagesPreserved);
}

TEST(CombinedPipelineCharactersLost, Cases) {
  struct Case {
    const char* before;
    const char* after;
    std::vector<std::string> terms;
    // Three strings of text that may go besides the terms, written without white space: sequences
    // that spell a term, characters under a region, and a cleared invisible layer, in that order.
    MarkedLoss loss;
    std::int64_t lost;
  };
  // The literal is split because c and e are hex digits: written in one piece, they would be read
  // as part of the escape \x81. The three bytes are the single character U+FB01, which must count
  // as the letters f and i.
  const std::string ligature =
      "of\xEF\xAC\x81"
      "ce";
  // The count is of the letters of the old text that neither the new text nor an allowed loss
  // accounts for. "Secret plan" emptied loses 4, since "Secret" is a term and "plan" is not.
  // "Inside words Right" reduced to "words" loses the 5 of "Right": the allowance for "Inside"
  // cannot be spent on other letters.
  const std::vector<Case> cases = {
      {"Secret plan", " plan", {"Secret"}, {}, 0},
      {"Secret plan Secret", "plan", {"Secret"}, {}, 0},  // every hit
      {"Secret plan", "", {"Secret"}, {}, 4},             // an emptied page
      {"Secret plan", "plan", {}, {}, 6},                 // no term: all must stay
      {"Secret plan", "plan", {"secret"}, {}, 6},         // no hit: terms match by case
      {"a b\nc\td", "abcd", {}, {}, 0},                   // white space aside
      {ligature.c_str(), "office", {}, {}, 0},            // a ligature as its letters
      {"one two", "two one", {}, {}, 0},                  // lines in another order
      {"Inside words Right", "Right", {}, {"", "Insidewords", ""}, 0},  // the region's
      {"Inside words Right", "Right", {}, {"", "Inside", ""}, 5},       // beyond the region
      {"Inside words Right", "words", {}, {"", "Inside", ""}, 5},       // which, not how many
      {"Secret Bars Kept", "Kept", {"Secret"}, {"Bars", "", ""}, 0},    // a sequence spelling it
      {"Secret Bars Kept", "Bars", {"Secret"}, {"Bars", "", ""}, 4},
      {"Scan words", "", {}, {"", "", "Scanwords"}, 0},  // a cleared invisible layer
      {"Scan words Seen", "", {}, {"", "", "Scanwords"}, 4},
      {"abc", "abcxyz", {}, {}, 0},  // text the output gained is another check's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombinedPipeline::charactersLost(c.before, c.after, c.terms, c.loss), c.lost)
        << c.before << " -> " << c.after;
  }
}

TEST(CombinedPipelineSizeGuard, Cases) {
  struct Case {
    std::int64_t input, output, retained;
    bool tooLarge;
    std::int64_t growth;
  };
  // Growth is the output less its retained bytes, not below zero, less the input. The guard trips
  // only when growth is above 65536 bytes and also above a quarter of the input. So 400000 to
  // 500001 trips with 100001, while 100000 to 130000 passes at 30 %. In the last row 500 less 800
  // counts as 0, and 0 less 1000 gives -1000.
  const std::vector<Case> cases = {
      {200000, 265536, 0, false, 65536},          // exactly 64 KiB of growth passes
      {200000, 265537, 0, true, 65537},           // one byte more trips
      {1000000, 1300000, 100000, false, 200000},  // ratio 0.2
      {0, 5000000, 0, false, 5000000},            // an empty or unreadable input never trips
      {500000, 400000, 0, false, -100000},        // a smaller output
      {100000, 130000, 0, false, 30000},          // +30 % but below 64 KiB
      {400000, 500000, 0, false, 100000},         // exactly 25 %
      {400000, 500001, 0, true, 100001},
      {1000, 500, 800, false, -1000},  // all counted bytes credited
  };
  for (const Case& c : cases) {
    const SizeGuard guard = CombinedPipeline::sizeGuard(c.input, c.output, c.retained);
    EXPECT_EQ(guard.tooLarge, c.tooLarge) << c.input << " -> " << c.output;
    EXPECT_EQ(guard.growth, c.growth) << c.input << " -> " << c.output;
    // The detail texts are filled only when the guard trips, so an empty one goes with a passing
    // size.
    EXPECT_EQ(guard.supportDetail.empty(), !c.tooLarge);
  }
  const SizeGuard grown = CombinedPipeline::sizeGuard(200000, 265537, 0);
  // 65537 / 200000 is 0.3277, rounded to one decimal as a percentage. The record's detail also
  // gives the bytes.
  EXPECT_EQ(grown.supportDetail, "size delta +32.8% (+65537 bytes)");
  EXPECT_EQ(grown.strictDetail, "size delta +32.8%");
}

TEST(CombinedPipelineFileSize, SizeFollowingLinksAndZeroWhenUnreadable) {
  TempDir dir;
  const auto file = dir.write("a.pdf", std::string(1234, 'x'));
  EXPECT_EQ(CombinedPipeline::fileSize(file), 1234);
  std::filesystem::create_symlink(file, dir.path() / "link.pdf");
  EXPECT_EQ(CombinedPipeline::fileSize(dir.path() / "link.pdf"), 1234);
  EXPECT_EQ(CombinedPipeline::fileSize(dir.path() / "missing.pdf"), 0);
  // A directory has no file size, and counts as unreadable like the missing file.
  EXPECT_EQ(CombinedPipeline::fileSize(dir.path()), 0);
}

TEST(CombinedPipelineRecordParameters, TheSixteenKeys) {
  CombinedPipeline::RecordParameters p;
  p.pipeline = "precision-combined";
  p.terms = {"a", "b"};
  // Pages are counted from 0 here and from 1 in the record, so 0 and 4 are written as 1,5.
  p.termPages = {0, 4};
  p.selections = {rectOn(0, 0.1, 0.1, 0.2, 0.2)};
  p.hitsBefore = 5;
  p.charactersBefore = 12;
  p.removedGlyphs = 30;
  p.imagesRedacted = 1;
  p.unsupportedImages = {"p1/Im1:jbig2", "p2/inline:dct"};
  p.retainedImageBytes = 4096;
  p.warnings = {"image_region_pixel_redacted"};
  p.streamReplacements = 3;
  p.formReplacements = 1;
  p.documentWrites = 1;
  p.overlayBoxes = 0;
  p.textStyle = TextRedactionStyle::outlinedBlank;
  p.imageFill = ImageFillColor::darkGray;
  const CombinedPipeline::Diagnostics expected = {
      {"pipeline", "precision-combined"},
      {"text_layer", "terms=2; pages=1,5; hits_before=5; hits_after=0"},
      {"pixel_layer", "regions=1; chars_in_selections=12; images=1; fill=dark_gray"},
      {"removed_glyphs", "30"},
      {"form_replacements", "1"},
      {"document_writes", "1"},
      {"stream_replacements", "3"},
      {"overlay_boxes", "0"},
      {"image_unsupported", "p1/Im1:jbig2,p2/inline:dct"},
      {"image_retained_bytes", "4096"},
      {"warnings", "image_region_pixel_redacted"},
      {"term_check", "hits_after=0"},
      {"region_check", "chars_in_selection=0"},
      {"text_style", "outlined_blank"},
      {"image_style", "solid_fill"},
      {"image_fill", "dark_gray"},
  };
  EXPECT_EQ(CombinedPipeline::recordParameters(p), expected);
  // With no term pages the key keeps its shape and the list after "pages=" is just empty.
  p.termPages.clear();
  EXPECT_EQ(CombinedPipeline::recordParameters(p).at("text_layer"),
            "terms=2; pages=; hits_before=5; hits_after=0");
}

TEST(CombinedPipelinePageChecks, RegionIdsInPageOrderAndTermsInListOrder) {
  const std::vector<std::string> texts = {"", "alpha beta alpha", "", "beta"};
  // Given out of page order on purpose. Region numbers run on across pages after sorting, and do
  // not restart on each: page 0 gets 0, the two on page 3 get 1 and 2.
  const std::vector<RegionSelection> selections = {
      rectOn(3, 0.1, 0.1, 0.1, 0.1), rectOn(0, 0.1, 0.1, 0.1, 0.1), rectOn(3, 0.5, 0.5, 0.1, 0.1)};
  // A term's number is its place in the distinct list, counted from 1, so "beta" is term-1 and
  // "alpha" term-2. A term listed twice for a page is recorded twice, and page 2, which has no
  // marks, gets no record.
  const auto checks = CombinedPipeline::pageChecks(texts, {{1, {"alpha", "beta", "alpha"}}},
                                                   selections, false, {"beta", "alpha"});
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0], (PageCheckRecord{0, {}, {"region-0-0"}, false, std::nullopt}));
  EXPECT_EQ(
      checks[1],
      (PageCheckRecord{1, {{"term-2", 2}, {"term-1", 1}, {"term-2", 2}}, {}, false, std::nullopt}));
  EXPECT_EQ(checks[2], (PageCheckRecord{3, {}, {"region-3-1", "region-3-2"}, false, std::nullopt}));
  // A term the distinct list does not hold keeps its text; a page beyond the texts has 0.
  const auto other = CombinedPipeline::pageChecks(texts, {{9, {"gamma"}}}, {}, true, {});
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0], (PageCheckRecord{9, {{"gamma", 0}}, {}, true, std::nullopt}));
}

}  // namespace
}  // namespace velkano
