/*
 * Runs RegionRedactor::redactCombined on small PDFs built in memory and judges each pass by the
 * counters it returns and by reading the written file again. Tests on the shared fixture write an
 * input, run the pass, then compare text, character boxes or rendered pixels of input and output.
 * Where an output is expected, `requiresStrict` is asserted false before the file is read, because
 * a pass that requires Strict writes none. Further tests try the term search helper alone, the
 * `velkano-dev redact` command line, fonts written as direct dictionaries, and a stored PDF
 * fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "pdf/qpdf_error.h"
#include "precision/page_overlay.h"
#include "region/pass_fixtures.h"
#include "region/region_redactor.h"
#include "region/region_text_support.h"
#include "region/region_verification.h"

namespace velkano {
namespace {

using testing::FontKind;
using testing::PassDocument;
using testing::regionAt;
using testing::TempDir;

using PageTerms = std::map<std::int64_t, std::vector<std::string>>;

// The shell's exit status decides: zero means that pdftotext was found and ran, a missing program
// gives a nonzero status. Its output is discarded so that the version text does not land in the
// test log.
bool havePoppler() {
  return std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// GoogleTest builds a new fixture object for each test, so no test sees the `in` and `out` of
// another. Within one test they are reused by every call of `run`.
class CombinedPassTest : public ::testing::Test {
 protected:
  // `in` and `out` are members rather than return values, so a test can still look at both paths
  // after the pass has thrown. Without selections and style the call is a terms-only pass that
  // removes text and draws no bars.
  CombinedRedactionResult run(const std::string& pdf,
                              const PageTerms& terms,
                              const std::vector<RegionSelection>& selections = {},
                              TextRedactionStyle style = TextRedactionStyle::remove) {
    in = dir.write("in.pdf", pdf);
    out = dir.path() / "out.pdf";
    // A test may call `run` several times, once per font kind for example. Without this removal, a
    // file left by an earlier pass would satisfy a check that the current one wrote its output, or
    // fail a check that it wrote nothing. Removing a path that does not exist is not an error.
    std::filesystem::remove(out);
    return RegionRedactor::redactCombined(in, out, terms, selections, style, BarTone::black,
                                          ImageFillColor::black, false);
  }
  TempDir dir;
  std::filesystem::path in, out;
};

// A term on one page goes from every font kind, every other word stays, the pages keep
// their count and boxes, and the page looks the same outside the term's boxes.
TEST_F(CombinedPassTest, TermGoesFromEveryFontKindAndNothingElseChanges) {
  if (!havePoppler()) {
    GTEST_SKIP() << "poppler-utils not installed";
  }
  for (FontKind kind :
       {FontKind::standard14, FontKind::trueType, FontKind::cidTrueType, FontKind::simpleCFF}) {
    SCOPED_TRACE(testing::fontKindName(kind));
    // An empty path marks a font kind that needs no file on disk. A kind whose file is absent is
    // passed over with `continue`, since GTEST_SKIP would return from the test and drop the
    // remaining kinds too.
    if (!testing::fontFileOf(kind).empty() && !std::filesystem::exists(testing::fontFileOf(kind))) {
      continue;
    }
    PassDocument doc(kind);
    doc.addPage(doc.line(72, 700, "Alpha Secret Omega") + doc.line(72, 660, "Beta Gamma"));
    doc.addPage(doc.line(72, 700, "Secret stays here"));
    // The term is listed for page 0 only, although page 1 contains the same word. Terms hold per
    // page, so "Secret stays here" must survive, and the counters below name one page and one
    // replaced stream.
    CombinedRedactionResult result = run(doc.build(), {{0, {"Secret"}}});
    ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
    EXPECT_EQ(result.documentWrites, 1);
    EXPECT_EQ(result.termPages, std::vector<std::int64_t>{0});
    EXPECT_EQ(result.streamReplacements, 1);
    EXPECT_EQ(result.overlayBoxes, 0);
    EXPECT_EQ(result.matchedFonts.size(), 1u);
    EXPECT_TRUE(result.warnings.empty()) << ::testing::PrintToString(result.warnings);

    std::string first = testing::popplerPageText(out, 0);
    EXPECT_EQ(first.find("Secret"), std::string::npos) << first;
    for (const char* word : {"Alpha", "Omega", "Beta", "Gamma"}) {
      EXPECT_NE(first.find(word), std::string::npos) << word << " in " << first;
    }
    EXPECT_NE(testing::popplerPageText(out, 1).find("Secret stays here"), std::string::npos);
    EXPECT_EQ(PDFiumVerifier::pageCount(out), 2);
    // Compares page boxes between input and output, so the pass may not resize or turn a page
    // while it rewrites the content.
    EXPECT_EQ(PDFiumVerifier::pageGeometries(out), PDFiumVerifier::pageGeometries(in));

    std::vector<Rect> termBoxes;
    auto boxes = PDFiumVerifier::charBoxes(in);
    ASSERT_EQ(boxes.size(), 2u);
    // The boxes come from the input, because the output no longer has the characters to measure.
    // "Secret" occurs once on page 0 and has six letters, so exactly six boxes are expected; fewer
    // would make the pixel check below blame the pass for a search that went wrong.
    for (const auto& match : PageOverlay::matchRuns("Secret", boxes[0])) {
      for (const PDFCharBox& box : match) {
        termBoxes.push_back(box.box);
      }
    }
    ASSERT_EQ(termBoxes.size(), 6u);
    auto before = testing::renderGray(in, 0);
    auto after = testing::renderGray(out, 0);
    // Zero changed pixels outside the boxes would also hold for a pass that did nothing. The
    // second call passes no boxes, so it counts every changed pixel, and it must find some.
    EXPECT_EQ(testing::changedOutside(before, after, termBoxes, 612, 792, 0), 0);
    EXPECT_GT(testing::changedOutside(before, after, {}, 612, 792, 0), 0);  // the word went
  }
}

TEST_F(CombinedPassTest, TermsOnlyCountNothingForRegionsAndGiveNoEmptyWarning) {
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Nothing to find"));
  // Neither entry can match: "Absent" is not in the text, the empty term has nothing to search
  // for, and page 7 does not exist in a one-page document. Page 0 is still listed as a term page,
  // and the output is still written although nothing in it was redacted.
  CombinedRedactionResult result = run(doc.build(), {{0, {"Absent", ""}}, {7, {"x"}}});
  EXPECT_EQ(result.termPages, std::vector<std::int64_t>{0});
  EXPECT_EQ(result.expandedForms, 0);
  EXPECT_EQ(result.removedGlyphs, 0);
  EXPECT_EQ(result.imageRedacted, 0);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_FALSE(result.requiresStrict);
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(CombinedPassTest, GuardErrorsCarryTheirTexts) {
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Text"));
  doc.addPage("");
  doc.addPage("");
  // Four unusable requests are combined here: an empty term, a term on page 5 of a three-page
  // document, a region that is switched off, and a region on page 9. None of them counts as a
  // selection, so the pass must end with emptySelection before it writes anything.
  RegionSelection excluded = regionAt(0, 0.1, 0.1, 0.2, 0.2);
  excluded.included = false;
  try {
    run(doc.build(), {{0, {""}}, {5, {"Text"}}}, {excluded, regionAt(9, 0.1, 0.1, 0.2, 0.2)});
    // FAIL records the failure and returns from the test without throwing, so the handler below is
    // entered only for an error from the pass. An exception of another type leaves the test and
    // fails it.
    FAIL() << "no error";
  } catch (const RegionRedactorError& error) {
    EXPECT_EQ(error.kind(), RegionRedactorError::Kind::emptySelection);
    EXPECT_EQ(error.description(), "At least one region selection is required.");
  }
  EXPECT_FALSE(std::filesystem::exists(out));

  // A document whose page tree is empty. The term given for it is usable, but page 0 does not
  // exist; the error must name the missing pages, not the missing selection.
  testing::PdfBuilder empty;
  int pages = empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
  std::string none =
      empty.build(empty.add("<< /Type /Catalog /Pages " + testing::PdfBuilder::ref(pages) + " >>"));
  try {
    run(none, {{0, {"Text"}}});
    FAIL() << "no error";
  } catch (const RegionRedactorError& error) {
    EXPECT_EQ(error.kind(), RegionRedactorError::Kind::noPages);
    EXPECT_EQ(error.description(), "The PDF has no pages to process.");
  }
  // An input that cannot be opened raises the error of the qpdf layer, not a RegionRedactorError.
  // `out` still holds the path that the last `run` set, and that `run` had removed any file there.
  EXPECT_THROW(RegionRedactor::redactCombined(dir.path() / "missing.pdf", out, {{0, {"a"}}}, {},
                                              TextRedactionStyle::remove, BarTone::black,
                                              ImageFillColor::black, false),
               QPDFError);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CombinedPassTest, WriteFailureLeavesNothingAtTheOutput) {
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Secret"));
  in = dir.write("in.pdf", doc.build());
  // The parent folder is never created, so reading and editing can succeed and only the write
  // fails. The pass must report that as a QPDFError instead of returning a result.
  std::filesystem::path missingFolder = dir.path() / "no-such-folder" / "out.pdf";
  EXPECT_THROW(RegionRedactor::redactCombined(in, missingFolder, {{0, {"Secret"}}}, {},
                                              TextRedactionStyle::remove, BarTone::black,
                                              ImageFillColor::black, false),
               QPDFError);
  EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

// Bars go where the words were, from the input's own character boxes.
TEST_F(CombinedPassTest, BlackBarDrawsWhereTheTermAndTheRegionTextWere) {
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Alpha Secret Omega") + doc.line(72, 400, "Region words"));
  // The region covers the second line (y = 400 pt is 392 pt from the top).
  RegionSelection region = regionAt(0, 0.05, 0.47, 0.6, 0.06);
  CombinedRedactionResult result =
      run(doc.build(), {{0, {"Secret"}}}, {region}, TextRedactionStyle::blackBar);
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  // At least one bar for the term and one for the region. The exact number is left open, as it
  // depends on how the boxes are joined into lines.
  EXPECT_GE(result.overlayBoxes, 2);
  EXPECT_GT(result.removedGlyphs, 0);
  EXPECT_EQ(result.streamReplacements, 1);  // terms and region in one replacement
  auto boxes = PDFiumVerifier::charBoxes(in)[0];
  auto runs = PageOverlay::matchRuns("Secret", boxes);
  ASSERT_EQ(runs.size(), 1u);
  // Indexing is allowed here because exactly one run was asserted above. The rectangle covers the
  // whole word, so its centre lies inside the bar and away from the blurred edges.
  Rect bar = PageOverlay::lineRects(runs[0], boxes)[0];
  auto image = testing::renderGray(out, 0);
  ASSERT_GT(image.width, 0);
  // Turns the centre from page points into pixel coordinates of the rendering. A grey value below
  // 60 of 255 is dark enough for the black bar and leaves room for rounding.
  Point centre = testing::renderPoint({bar.midX(), bar.midY()}, 612, 792, 0);
  EXPECT_LT(image.at(static_cast<int>(centre.x), static_cast<int>(centre.y)), 60);
  std::string text = PDFiumVerifier::pageTexts(out)[0];
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("Region"), std::string::npos) << text;
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  // Asks the verification code as well as the text search, since a character could stay in the
  // region without forming the word "Region".
  EXPECT_EQ(RegionVerification::survivingCharacters(out, {region}).total, 0);
}

// A CID-keyed CFF program is never subset, so a font of that kind that lost glyphs makes
// the pass require Strict and write nothing.
TEST_F(CombinedPassTest, CidKeyedCffThatLostGlyphsRequiresStrict) {
  if (!std::filesystem::exists(testing::kNimbusSans)) {
    GTEST_SKIP() << "fonts-urw-base35 not installed";
  }
  PassDocument doc(FontKind::cidCFF);
  doc.addPage(doc.line(72, 700, "Alpha Secret Omega"));
  CombinedRedactionResult result = run(doc.build(), {{0, {"Secret"}}});
  // The whole outcome is checked together: the flag is set, the single warning gives the reason,
  // the write counter is zero and no file exists. A caller must look at the flag before it opens
  // the output.
  EXPECT_TRUE(result.requiresStrict);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"font_subset_rebuild_requires_strict"});
  EXPECT_EQ(result.documentWrites, 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CombinedPassTest, CcittImageUnderARegionRequiresStrictAndWritesNothing) {
  PassDocument doc;
  int image = doc.addCCITTImage(64, 64);
  // The matrix places the image over x 100 to 300 and y 300 to 500. The region below spans x 122.4
  // to 244.8 and y 316.8 to 475.2, so it lies wholly inside the image. The term at y = 700 could
  // be removed, yet the image alone stops the write.
  doc.addPage("q 200 0 0 200 100 300 cm /Im5 Do Q\n" + doc.line(72, 700, "Secret"),
              "/Im5 " + testing::PdfBuilder::ref(image));
  CombinedRedactionResult result =
      run(doc.build(), {{0, {"Secret"}}}, {regionAt(0, 0.2, 0.4, 0.2, 0.2)});
  EXPECT_TRUE(result.requiresStrict);
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings.front(), "image_region_requires_strict");
  EXPECT_EQ(result.imageOverlapPages, std::set<std::int64_t>{0});
  ASSERT_EQ(result.imageUnsupported.size(), 1u);
  // `rfind` with position 0 tests for a prefix. An entry starts with the page index and the
  // resource name, and the part after the colon is left open here.
  EXPECT_EQ(result.imageUnsupported[0].rfind("p0/Im5:", 0), 0u) << result.imageUnsupported[0];
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A form shared by a region page and a term-only page: the region page draws its own copy,
// the term page keeps the shared form, edited for its terms; each form is written once.
TEST_F(CombinedPassTest, SharedFormIsEditedForRegionAndTermsSeparately) {
  PassDocument doc;
  int form = doc.addForm(doc.line(72, 600, "Shared Secret text") + doc.line(72, 300, "Lower line"));
  std::string xobjects = "/Fm1 " + testing::PdfBuilder::ref(form);
  doc.addPage("/Fm1 Do\n", xobjects);
  doc.addPage("/Fm1 Do\n", xobjects);
  // The region on page 0 covers the lower line (y = 300 pt).
  RegionSelection region = regionAt(0, 0.05, 0.58, 0.6, 0.06);
  // The term is given for page 1 and the region for page 0. Page 0 must therefore keep "Secret",
  // and page 1 must keep "Lower line"; an edit that reached the shared form from the wrong page
  // would break one of the two.
  CombinedRedactionResult result = run(doc.build(), {{1, {"Secret"}}}, {region});
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.expandedForms, 1);
  // One replacement is the copy made for page 0, the other is the shared form as page 1 draws it.
  // Only the first needed a copy, hence one expanded form.
  EXPECT_EQ(result.formReplacements, 2);
  auto texts = PDFiumVerifier::pageTexts(out);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Shared Secret text"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find("Lower"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1].find("Secret"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("Lower line"), std::string::npos) << texts[1];
}

// A scanned page (a page-sized image under an OCR layer) with a small region: the whole
// invisible layer goes, in the combined pass as in the regions-only pass, and is reported.
TEST_F(CombinedPassTest, ScannedRegionPageLosesItsWholeOcrLayer) {
  PassDocument doc;
  int scan = doc.addGrayImage(61, 79, 255);
  doc.addPage("q 612 0 0 792 0 0 cm /Scan Do Q\n" + doc.line(72, 700, "Invoice number", "3") +
                  doc.line(74, 398, "Total due", "3"),
              "/Scan " + testing::PdfBuilder::ref(scan));
  doc.addPage(doc.line(72, 700, "Term page"));
  // The region sits a little off the OCR words of the second line.
  RegionSelection region = regionAt(0, 0.1, 0.48, 0.05, 0.03);
  CombinedRedactionResult result = run(doc.build(), {{1, {"Term"}}}, {region});
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.textLayerClearedPages, std::vector<std::int64_t>{0});
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings.back(), "page_text_layer_cleared");
  auto texts = PDFiumVerifier::pageTexts(out);
  ASSERT_EQ(texts.size(), 2u);
  for (const char* word : {"Invoice", "number", "Total", "due"}) {
    EXPECT_EQ(texts[0].find(word), std::string::npos) << word << " in " << texts[0];
  }
  EXPECT_EQ(texts[1].find("Term"), std::string::npos);
  // Also searches the raw bytes of the file, where a word left in an uncompressed stream would
  // show even if no page drew it any more.
  EXPECT_EQ(testing::readFile(out).find("Invoice"), std::string::npos);
}

TEST(RegionRedactorHelpersTest, PageTextContainsTermIsALiteralCaseSensitiveSearch) {
  std::vector<std::string> texts{"Alpha Secret", "b\xC3\xA9ta"};
  // An empty term list matches nothing. With several terms, one hit is enough, as the next line
  // shows with "none" before "Secret".
  EXPECT_FALSE(RegionRedactor::pageTextContainsTerm({}, texts, 0));
  EXPECT_TRUE(RegionRedactor::pageTextContainsTerm({"none", "Secret"}, texts, 0));
  EXPECT_FALSE(RegionRedactor::pageTextContainsTerm({"secret"}, texts, 0));
  // The two bytes are the UTF-8 form of the accented letter in the second text, so terms and page
  // texts are compared in the same encoding. The last check looks for "Alpha" on page 1 and must
  // not find it, because the index picks one text.
  EXPECT_TRUE(RegionRedactor::pageTextContainsTerm({"\xC3\xA9"}, texts, 1));
  EXPECT_FALSE(RegionRedactor::pageTextContainsTerm({"Alpha"}, texts, 1));
}

// A term the producer wrapped onto the next line is in the page text too.
TEST(RegionRedactorHelpersTest, PageTextContainsTermWrappedAcrossLines) {
  // The first term is broken by "\r\n", the second by the bytes EF BF BE, the UTF-8 form of
  // U+FFFE, which stand inside the word. A line break counts as a space and cannot be left out, so
  // "JonathanHarker" must not match, while U+FFFE is passed over.
  const std::vector<std::string> wrapped{"was Jonathan\r\nHarker, to Transyl\xEF\xBF\xBEvania"};
  EXPECT_TRUE(RegionRedactor::pageTextContainsTerm({"Jonathan Harker"}, wrapped, 0));
  EXPECT_TRUE(RegionRedactor::pageTextContainsTerm({"Transylvania"}, wrapped, 0));
  EXPECT_FALSE(RegionRedactor::pageTextContainsTerm({"JonathanHarker"}, wrapped, 0));
}

// --- velkano-dev redact ------------------------------------------------------------------

int runTool(const std::string& args, std::string& output) {
  // Error output is merged into the captured text, so the usage message and the qpdf error can be
  // checked in the same string as the JSON. The command goes through a shell, which is why an
  // argument may be quoted.
  testing::CommandResult result =
      testing::runCommand(testing::velkanoDevPath().string() + " redact " + args + " 2>&1");
  output = result.output;
  return result.exitStatus;
}

TEST(RedactCommandTest, PrintsTheResultAsJsonAndRejectsBadArguments) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev not built";
  }
  TempDir dir;
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Alpha Secret") + doc.line(72, 400, "Region words"));
  auto in = dir.write("in.pdf", doc.build());
  auto out = dir.path() / "out.pdf";
  std::string output;
  // A region is written as page, colon, then x, y, width and height as fractions of the page. This
  // one covers the line at y = 400, so glyphs must be removed by the region while the term handles
  // the other line.
  ASSERT_EQ(runTool(in.string() + " " + out.string() + " --term '0:Secret' --region " +
                        "0:0.05,0.47,0.6,0.06 --style black_bar --tone dark_gray",
                    output),
            0)
      << output;
  nlohmann::json json = nlohmann::json::parse(output);
  EXPECT_EQ(json["pass"], "combined");
  EXPECT_EQ(json["requiresStrict"], false);
  EXPECT_EQ(json["documentWrites"], 1);
  EXPECT_EQ(json["termPages"], nlohmann::json::array({0}));
  EXPECT_GT(json["removedGlyphs"].get<int>(), 0);
  EXPECT_TRUE(json["elapsedSeconds"].is_number());
  EXPECT_TRUE(std::filesystem::exists(out));

  auto regionsOut = dir.path() / "regions.pdf";
  // Without a `--term` argument the tool runs the other pass and says so in "pass". The polygon
  // takes x and y pairs, here the three corners of a triangle.
  ASSERT_EQ(runTool(in.string() + " " + regionsOut.string() +
                        " --polygon 0:0.05,0.47,0.65,0.47,0.65,0.53 --keep",
                    output),
            0)
      << output;
  EXPECT_EQ(nlohmann::json::parse(output)["pass"], "regions");

  // In order: no arguments, no output, nothing to redact, a term without a page, a region of zero
  // width, a polygon with an odd count of numbers, an unknown style, a fill that is not accepted,
  // and an output equal to the input. Each must end with status 2 and the usage text.
  for (const std::string& bad : {std::string(""), in.string(), in.string() + " " + out.string(),
                                 in.string() + " " + out.string() + " --term Secret",
                                 in.string() + " " + out.string() + " --region 0:0.1,0.1,0,0.2",
                                 in.string() + " " + out.string() + " --polygon 0:0.1,0.1,0.2",
                                 in.string() + " " + out.string() + " --term 0:a --style bold",
                                 in.string() + " " + out.string() + " --term 0:a --fill white",
                                 in.string() + " " + in.string() + " --term 0:a"}) {
    EXPECT_EQ(runTool(bad, output), 2) << bad << "\n" << output;
    EXPECT_NE(output.find("usage:"), std::string::npos) << bad;
  }
  // The arguments are well formed here, so the failure comes from the work itself: status 1 and
  // the message of the qpdf layer instead of the usage text.
  EXPECT_EQ(
      runTool((dir.path() / "missing.pdf").string() + " " + out.string() + " --term 0:a", output),
      1);
  EXPECT_NE(output.find("qpdf could not open the PDF"), std::string::npos) << output;
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// `pdf` with the font object `font` written directly into every /Font dictionary that
// refers to it.
std::string withDirectFont(std::string pdf, int font) {
  std::string head = std::to_string(font) + " 0 obj\n";
  std::size_t start = pdf.find(head);
  std::size_t end = pdf.find("\nendobj", start);
  std::string body = pdf.substr(start + head.size(), end - start - head.size());
  std::string ref = "/F1 " + testing::PdfBuilder::ref(font);
  for (std::size_t at = pdf.find(ref); at != std::string::npos; at = pdf.find(ref, at)) {
    pdf.replace(at, ref.size(), "/F1 " + body);
    // Moves past the inserted text so that the search goes on behind it and the loop ends.
    at += body.size();
  }
  // Let qpdf rebuild the cross-reference table the edit shifted.
  return testing::damageXref(pdf);
}

// A font written as a direct dictionary has no identity that can be met again. A matched
// simple CFF font could therefore neither be subset nor dropped (the removed glyphs'
// outlines would stay in its program): the pass requires Strict. The TrueType program of a
// composite font is subset for every font using it, so that one passes, subset. A standard
// font without a program or a map keeps nothing of what it lost and passes too.
TEST(CombinedPassDirectFontTest, MatchedDirectFontsAreSubsetOrRequireStrict) {
  struct Case {
    FontKind kind;
    bool strict;
    // Each case names a font kind and the outcome expected for it. `shrinks` has a meaning only
    // when `strict` is false, as a strict pass leaves no output to measure.
    bool shrinks;  // the output is far smaller than the input: its program was subset
  };
  for (const Case& c :
       {Case{FontKind::simpleCFF, true, false}, Case{FontKind::cidTrueType, false, true},
        Case{FontKind::standard14, false, false}}) {
    SCOPED_TRACE(testing::fontKindName(c.kind));
    if (!testing::fontFileOf(c.kind).empty() &&
        !std::filesystem::exists(testing::fontFileOf(c.kind))) {
      continue;
    }
    PassDocument doc(c.kind);
    doc.addPage(doc.line(72, 700, "Alpha Secret Omega"));
    int font = doc.font();
    std::string pdf = withDirectFont(doc.build(), font);
    TempDir dir;
    auto in = dir.write("in.pdf", pdf);
    auto out = dir.path() / "out.pdf";
    CombinedRedactionResult result =
        RegionRedactor::redactCombined(in, out, {{0, {"Secret"}}}, {}, TextRedactionStyle::remove,
                                       BarTone::black, ImageFillColor::black, false);
    EXPECT_EQ(result.requiresStrict, c.strict) << ::testing::PrintToString(result.warnings);
    bool rebuildWarning = std::find(result.warnings.begin(), result.warnings.end(),
                                    "font_subset_rebuild_requires_strict") != result.warnings.end();
    // The warning must appear exactly when the pass is strict, and the output must exist exactly
    // when it is not, so both directions are tested by one comparison each.
    EXPECT_EQ(rebuildWarning, c.strict);
    EXPECT_EQ(std::filesystem::exists(out), !c.strict);
    // The missing output has already been recorded as a failure above. Testing again keeps
    // `file_size` from throwing, so the loop goes on to the remaining kinds.
    if (!c.strict && std::filesystem::exists(out)) {
      if (c.shrinks) {
        // A quarter is a wide margin: with an input of 400 kB the output must stay below 100 kB,
        // which is possible only if the embedded program got much smaller.
        EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(in) / 4);
      }
      std::string text = testing::popplerText(out);
      EXPECT_EQ(text.find("Secret"), std::string::npos);
      EXPECT_NE(text.find("Omega"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// ps2pdf output (enscript text in Times-Roman, an embedded Type1C subset) whose second and
// third lines are shown with the ' operator: the term goes from every line that has it.
TEST(CombinedPassProducerTest, TermsShownWithQuoteOperatorsGo) {
  const std::filesystem::path in =
      std::filesystem::path(VELKANO_TEST_FIXTURES) / "region" / "ghostscript_quote_lines.pdf";
  TempDir dir;
  auto out = dir.path() / "out.pdf";
  CombinedRedactionResult result =
      RegionRedactor::redactCombined(in, out, {{0, {"Falcon"}}}, {}, TextRedactionStyle::remove,
                                     BarTone::black, ImageFillColor::black, false);
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  // The same checks run on the text from PDFium and from Poppler, since the two may read the
  // rewritten content differently.
  for (const std::string& text :
       {PDFiumVerifier::pageTexts(out).at(0), testing::popplerText(out)}) {
    EXPECT_EQ(text.find("Falcon"), std::string::npos) << text;
    for (const char* kept :
         {"Quarterly report", "The budget of", "is confidential.", "kerning AV To."}) {
      EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    }
  }
  // Two boxes for "Falcon" in the input show that the term really occurs twice. They also mark the
  // only places where the two renderings may differ.
  std::vector<Rect> termBoxes = PDFiumVerifier::termRects(in, 0, {"Falcon"});
  ASSERT_EQ(termBoxes.size(), 2u);
  auto before = testing::renderGray(in, 0);
  auto after = testing::renderGray(out, 0);
  EXPECT_EQ(testing::changedOutside(before, after, termBoxes, 595, 842, 0), 0);
  EXPECT_GT(testing::changedOutside(before, after, {}, 595, 842, 0), 0);
}

}  // namespace
}  // namespace velkano
