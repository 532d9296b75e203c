/*
 * Builds small PDFs, redacts them with redactCombined or redactRegions, and checks the results
 * with tools that share no code with the test's own expectations: poppler, the qpdf command and
 * PDFium. A target page is expected to come out as one image with no text left, while the other
 * pages must keep their text and look. Term positions are measured in the input with
 * PDFiumVerifier::termRects, because a redacted page has no text to search. The same page points
 * are then sampled in the output through renderPage and redAt, so both steps must use the same
 * media box.
 */
#include "raster/strict_redactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "strict_test_support.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// Helvetica 12 lines from (72, 700) down, 14 pt apart.
SimplePage textPage(const std::vector<std::string>& lines,
                    std::string extra = "",
                    std::string mediaBox = "[0 0 612 792]") {
  // The first baseline is at y 700, and TL sets the 14 pt step that each T* takes.
  std::string content = "BT /F1 12 Tf 72 700 Td 14 TL\n";
  for (const std::string& line : lines) {
    // The line goes into a PDF literal string unescaped, so it must not hold a backslash or an
    // unbalanced parenthesis. An empty line still advances: with two empty lines after the first,
    // the fourth is drawn at 700 - 3 * 14 = 658.
    content += "(" + line + ") Tj T*\n";
  }
  // The filled rectangle covers x 72 to 172 and y 300 to 350, far below the text, which gives
  // tests a dark spot outside their marks to sample.
  content += "ET\n0 0 0 rg 72 300 100 50 re f";
  return SimplePage{content, "", std::move(mediaBox), std::move(extra)};
}

// A rectangle region from page-point corners of an upright 612 x 792 page.
RegionSelection pointsRegion(std::int64_t page,
                             double x0,
                             double y0,
                             double x1,
                             double y1,
                             bool included = true) {
  // Regions take fractions of the page with y measured down from the top, so y is flipped and y1
  // supplies the upper corner. For y 690 to 715 the fractions are 1 - 715/792 = 0.097 and 1 -
  // 690/792 = 0.129.
  return RegionSelection::rectangle(page, Point{x0 / 612, 1 - y1 / 792},
                                    Point{x1 / 612, 1 - y0 / 792}, std::nullopt, included, false);
}

// A document whose pages have the given dictionary entries (besides /Type and /Parent) and
// whose page tree node has `treeEntries` besides its kids and count.
std::string treeDocument(PdfBuilder& b,
                         const std::vector<std::string>& pageEntries,
                         const std::string& treeEntries = "") {
  // The number of the page tree node is reserved first because every page names it as /Parent,
  // while the node itself can only be written once its kids are known.
  const int pages = b.reserve();
  std::string kids;
  for (const std::string& entries : pageEntries) {
    kids += PdfBuilder::ref(
                b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " " + entries + " >>")) +
            " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageEntries.size()) +
                   " " + treeEntries + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
}

// An empty string counts as blank too. The form feed is in the set because poppler's text output
// ends a page with one.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f") == std::string::npos;
}

// Rect takes an origin and a size, not two corners, so this is the box [0 0 612 792].
const Rect kLetter{0, 0, 612, 792};

// Covers a run with both kinds of mark on different pages. Page indices start at 0, so the targets
// are the third and the fifth page.
TEST(StrictRedactorTest, TermsOnPageTwoAndARegionOnPageFourOfFive) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument(
                                       {textPage({"Page zero stays"}), textPage({"Page one stays"}),
                                        textPage({"The Secret plan", "more Secret words"}),
                                        textPage({"Page three stays"}),
                                        textPage({"Region words here", "", "", "Another line"})}));
  auto output = dir.path() / "out.pdf";
  // The empty term beside "Secret" must neither fail the run nor mark anything. The region spans y
  // 690 to 715 and so holds the first line of page 4, but not "Another line" at y 658.
  const RedactionResult result = StrictRedactor::redactCombined(
      input, output, {{2, {"Secret", ""}}}, {pointsRegion(4, 60, 690, 400, 715)},
      TextRedactionStyle::blackBar, BarTone::black, false);

  EXPECT_EQ(result.pageCount, 5);
  // The counts are expected to be zero although termRects finds two hits in this input, so callers
  // cannot read them as the number of marks painted.
  EXPECT_EQ(result.hitsBefore, 0);
  EXPECT_EQ(result.hitsAfter, 0);
  EXPECT_TRUE(result.termHits.empty());
  EXPECT_EQ(result.outputBytes, static_cast<std::int64_t>(std::filesystem::file_size(output)));
  EXPECT_EQ(result.inputBytes, static_cast<std::int64_t>(std::filesystem::file_size(input)));
  EXPECT_GT(result.elapsed, 0);
  // Nothing beside the output is left behind.
  EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));

  // Checked with poppler, qpdf and PDFium.
  EXPECT_TRUE(blank(testing::popplerPageText(output, 2)));
  // The whole page loses its text, including "Another line", which lies outside the region: a
  // target page becomes an image as a whole.
  EXPECT_TRUE(blank(testing::popplerPageText(output, 4)));
  // Pages without a mark must match the input in both text and pixels, which shows that they were
  // not rasterized or redrawn along the way.
  for (int page : {0, 1, 3}) {
    EXPECT_EQ(testing::popplerPageText(output, page), testing::popplerPageText(input, page));
    testing::GrayImage before = testing::popplerGray(input, page, 50);
    testing::GrayImage after = testing::popplerGray(output, page, 50);
    ASSERT_TRUE(before.valid() && after.valid());
    EXPECT_EQ(before.pixels, after.pixels) << "page " << page;
  }
  // Exit status 0 from qpdf means neither errors nor warnings; warnings alone would give 3.
  EXPECT_EQ(testing::runCommand("qpdf --check " + testing::shellQuoted(output.string())).exitStatus,
            0);
  EXPECT_EQ(PDFiumVerifier::pageGeometries(output), PDFiumVerifier::pageGeometries(input));
  EXPECT_EQ(PDFiumVerifier::pageCount(output), 5);
  EXPECT_FALSE(testing::survivesInQdf(output, "Secret"));
  EXPECT_FALSE(testing::survivesInQdf(output, "Region words"));
  // This is the control for the two searches above: text that was kept is found by the same byte
  // search, so a miss means the words are gone and not merely stored in a form the search cannot
  // see.
  EXPECT_TRUE(testing::survivesInQdf(output, "Page three stays"));

  // The term lines carry bars, the region is white, the rest of page 4 is as it was drawn.
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 2, {"Secret"});
  // Fatal on purpose, since the loop below would pass without checking a thing if no box were
  // found.
  ASSERT_EQ(hits.size(), 2u);
  RgbaCanvas page2 = testing::renderPage(output, 2, kLetter);
  for (const Rect& hit : hits) {
    EXPECT_LT(testing::redAt(page2, kLetter, hit.midX(), hit.midY()), 10);
  }
  EXPECT_GT(testing::redAt(page2, kLetter, 300, 500), 245);
  RgbaCanvas page4 = testing::renderPage(output, 4, kLetter);
  // The point lies inside the region but right of its words. It would be dark if the blackBar
  // style were applied to regions as it is to term lines.
  EXPECT_GT(testing::redAt(page4, kLetter, 380, 705), 245);
  EXPECT_LT(testing::redAt(page4, kLetter, 100, 320), 10);  // the black rectangle
}

// One term stands between two kept words, so each style can be checked at the term's centre and
// its neighbour "Alpha" checked for damage.
TEST(StrictRedactorTest, RendersEachStyleAndToneWhereTheTermIs) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument({textPage({"Alpha Secret Omega"})}));
  // Both boxes come from the input, once, before the loop; the rasterized output has no text from
  // which to measure them.
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 0, {"Secret"});
  const std::vector<Rect> kept = PDFiumVerifier::termRects(input, 0, {"Alpha"});
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(kept.size(), 1u);
  struct Case {
    TextRedactionStyle style;
    BarTone tone;
    int centre;
  };
  // The last value is the expected red level at the centre of the term. The remove and
  // outlinedBlank styles must leave it white even though they are given a black tone.
  const Case cases[] = {{TextRedactionStyle::remove, BarTone::black, 255},
                        {TextRedactionStyle::blackBar, BarTone::black, 0},
                        {TextRedactionStyle::blackBar, BarTone::darkGray, 64},
                        {TextRedactionStyle::blackBar, BarTone::mediumGray, 128},
                        {TextRedactionStyle::outlinedBlank, BarTone::black, 255}};
  for (const Case& c : cases) {
    auto output = dir.path() / "out.pdf";
    StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}}, {}, c.style, c.tone, false);
    RgbaCanvas page = testing::renderPage(output, 0, kLetter);
    // renderPage reports failure by returning an empty canvas, so this stops the test before
    // pixels are read from it.
    ASSERT_FALSE(page.empty());
    EXPECT_NEAR(testing::redAt(page, kLetter, hits[0].midX(), hits[0].midY()), c.centre, 3)
        << rawValue(c.style) << " " << rawValue(c.tone);
    // "Alpha" is still drawn: some dark pixel inside its box.
    int darkest = 255;
    // A step of 0.3 pt is 0.3 * 200 / 72 = 0.83 pixel, less than one, so no pixel column between
    // the two edges is skipped and thin strokes are not missed.
    for (double x = kept[0].minX(); x < kept[0].maxX(); x += 0.3) {
      darkest = std::min(darkest, testing::redAt(page, kLetter, x, kept[0].midY()));
    }
    EXPECT_LT(darkest, 100);
    if (c.style == TextRedactionStyle::outlinedBlank) {
      // A 1-pixel gray line runs just inside the left edge of the box.
      int gray = 0;
      // Rows are counted up from the bottom of the page, so y is scaled without a flip. The page
      // origin is 0,0 here, so nothing is subtracted first.
      const int row = static_cast<int>(hits[0].midY() * testing::kStrictScale);
      const int left = static_cast<int>(hits[0].minX() * testing::kStrictScale);
      // The nine columns allow the outline to sit up to 4 pixels, about 1.4 pt, from the left edge
      // of the found box. Exactly one of them may be gray, which rules out a thicker or doubled
      // line.
      for (int x = left - 4; x <= left + 4; ++x) {
        gray += std::abs(page.pixel(x, row)[0] - 128) < 4 ? 1 : 0;
      }
      EXPECT_EQ(gray, 1);
    }
    // All cases write to the same name, so the file is removed to keep a later case from passing
    // on an earlier result.
    std::filesystem::remove(output);
  }
}

// A media box that does not start at 0,0, a smaller crop box and a rotation would each displace
// the image if it were placed by the wrong box or turned twice. The square in the corner and the
// term expose such a shift.
TEST(StrictRedactorTest, ShiftedCroppedRotatedPageComesOutAligned) {
  TempDir dir;
  // Media box 100,200 .. 712,992; a black square at its lower-left corner; the term at
  // (200, 600); the crop box and the rotation stay as stored.
  const std::string content =
      "0 0 0 rg 100 200 40 40 re f BT /F1 12 Tf 200 600 Td (Keep Secret here) Tj ET";
  auto input = dir.write(
      "in.pdf",
      testing::simpleDocument({SimplePage{content, "", "[100 200 712 992]",
                                          "/CropBox [120 220 650 950] /Rotate 90 /UserUnit 1"}}));
  auto output = dir.path() / "out.pdf";
  StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}}, {}, TextRedactionStyle::blackBar,
                                 BarTone::mediumGray, false);
  // The rotation and both boxes must be unchanged in the file, so the image has to be made
  // unrotated; otherwise a viewer would turn it a second time.
  EXPECT_EQ(PDFiumVerifier::pageGeometries(output), PDFiumVerifier::pageGeometries(input));
  QPDFDocument out(output);
  EXPECT_EQ(out.number(*out.get(*out.page(0), "/UserUnit")), 1.0);

  // The origin and size of [100 200 712 992]. redAt subtracts this origin, so page point (101,
  // 201) lands near the first pixel of the bitmap.
  const Rect media{100, 200, 612, 792};
  const std::vector<Rect> hits = PDFiumVerifier::termRects(input, 0, {"Secret"});
  ASSERT_EQ(hits.size(), 1u);
  RgbaCanvas before = testing::renderPage(input, 0, media);
  RgbaCanvas after = testing::renderPage(output, 0, media);
  // At 200 dpi, 612 pt give 612 * 200 / 72 = 1700 pixels and 792 pt give 2200. Swapped numbers
  // would mean that the rotation had been applied.
  ASSERT_EQ(after.width(), 1700);
  ASSERT_EQ(after.height(), 2200);
  // The square covers x 100 to 140 and y 200 to 240. Two points just inside opposite corners and
  // one 2 pt beyond pin its position and its size.
  EXPECT_LT(testing::redAt(after, media, 101, 201), 10);
  EXPECT_LT(testing::redAt(after, media, 139, 239), 10);
  EXPECT_GT(testing::redAt(after, media, 142, 242), 245);
  EXPECT_NEAR(testing::redAt(after, media, hits[0].midX(), hits[0].midY()), 128, 3);
  // Outside the mark every sampled pixel is as the input draws it.
  int differing = 0;
  // Every seventh pixel in both directions gives 243 * 315 = 76545 samples, about 2.5 pt apart,
  // enough to notice a shift without comparing the whole bitmap.
  for (int y = 0; y < after.height(); y += 7) {
    for (int x = 0; x < after.width(); x += 7) {
      // The inverse of the mapping in redAt: pixel back to page point, with the media box origin
      // added again.
      const double px = 100 + x / testing::kStrictScale;
      const double py = 200 + y / testing::kStrictScale;
      // A negative inset grows the box by 2 pt on each side, which leaves out the bar's own edges
      // as well as its inside.
      if (hits[0].insetBy(-2, -2).contains(Point{px, py})) {
        continue;
      }
      // Differences of up to 8 levels are accepted, because the output is an image drawn again by
      // the renderer and need not match the first drawing exactly.
      differing += std::abs(before.pixel(x, y)[0] - after.pixel(x, y)[0]) > 8 ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Page 0 with a note and a form field, page 1 with a note (the target), an information
// dictionary and an outline.
std::string containerDocument() {
  PdfBuilder b;
  const int note0 =
      b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note0) >>");
  // One object serves as both widget annotation and form field, and it is listed in page 0's
  // /Annots as well as in the /AcroForm fields. Dropping only one of the two references would
  // leave its value reachable.
  const int field = b.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Fieldvalue) /Rect [50 50 150 70] >>");
  const int note1 =
      b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note1) >>");
  // This dictionary is referenced twice, by the trailer's /Info and by page 0's /Thumb. Removing
  // the /Info entry alone would therefore leave the title in the file.
  const int info = b.add("<< /Title (Infotitle) >>");
  return testing::buildSimpleDocument(
      b,
      {textPage({"Page zero"}, "/Annots [" + PdfBuilder::ref(note0) + " " + PdfBuilder::ref(field) +
                                   "] /Thumb " + PdfBuilder::ref(info)),
       textPage({"Secret page"}, "/Annots [" + PdfBuilder::ref(note1) +
                                     "] /StructParents 0 /Group << /S /Transparency >>")},
      "/AcroForm << /Fields [" + PdfBuilder::ref(field) + "] >>", "/Info " + PdfBuilder::ref(info));
}

bool hasKey(const QPDFDocument& doc, std::optional<ObjectHandle> dict, const char* key) {
  // A missing dictionary counts as not having the key, so callers can pass the result of a lookup
  // directly.
  return dict && doc.get(*dict, key).has_value();
}

// Runs the same input with containers stripped and kept. Page 0 follows the flag, while the target
// page 1 must lose its note, /StructParents and /Group both times.
TEST(StrictRedactorTest, ContainersGoUnlessKeptAndNeverStayOnTargetPages) {
  TempDir dir;
  auto input = dir.write("in.pdf", containerDocument());
  for (bool keep : {false, true}) {
    auto output = dir.path() / (keep ? "kept.pdf" : "stripped.pdf");
    StrictRedactor::redactCombined(input, output, {{1, {"Secret"}}}, {}, TextRedactionStyle::remove,
                                   BarTone::black, keep);
    QPDFDocument out(output);
    // Comparing with keep checks both directions in one line: the entry must be gone when
    // stripping and present when keeping.
    EXPECT_EQ(hasKey(out, out.page(0), "/Annots"), keep);
    EXPECT_EQ(hasKey(out, out.root(), "/AcroForm"), keep);
    EXPECT_EQ(hasKey(out, out.trailer(), "/Info"), keep);
    // The target page holds its geometry, its new content and the image, nothing else.
    std::vector<std::string> keys = out.keys(*out.page(1));
    // The key order is not part of the expectation, so the names are sorted before they are
    // compared as a whole list. An extra entry fails the test just as a missing one does.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"/Contents", "/MediaBox", "/Parent", "/Resources",
                                              "/Type"}))
        << "keep " << keep;
    OptHandle resources = out.get(*out.page(1), "/Resources");
    ASSERT_TRUE(resources);
    // With /XObject as the only entry, the font that drew the old text is no longer reachable from
    // this page.
    EXPECT_EQ(out.keys(*resources), (std::vector<std::string>{"/XObject"}));
    OptHandle xobjects = out.get(*resources, "/XObject");
    ASSERT_TRUE(xobjects);
    EXPECT_EQ(out.keys(*xobjects), (std::vector<std::string>{"/Im0"}));
    OptHandle image = out.get(*xobjects, "/Im0");
    ASSERT_TRUE(image && out.isStream(*image));
    EXPECT_EQ(out.name(*out.get(*image, "/ColorSpace")), "/DeviceRGB");
    EXPECT_EQ(out.name(*out.get(*image, "/Filter")), "/FlateDecode");
    EXPECT_EQ(out.number(*out.get(*image, "/Width")), 1700.0);
    // PDF draws an image into a unit square, so the matrix stretches it to the full 612 x 792 pt
    // page.
    EXPECT_EQ(out.streamData(out.pageContentStreams(*out.page(1)).at(0)),
              "q 612 0 0 792 0 0 cm /Im0 Do Q");
    EXPECT_FALSE(testing::survivesInQdf(output, "note1"));
    EXPECT_EQ(testing::survivesInQdf(output, "note0"), keep);
    EXPECT_EQ(testing::survivesInQdf(output, "Infotitle"), keep);

    // The diagnostics driver's audit of the output agrees.
    testing::CommandResult audit =
        testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " audit " +
                            testing::shellQuoted(output.string()));
    ASSERT_EQ(audit.exitStatus, 0);
    // Each "0" or "no" phrase must appear exactly when containers were stripped; with keep set its
    // presence is the failure.
    EXPECT_EQ(audit.output.find("annotations: 0") != std::string::npos, !keep) << audit.output;
    EXPECT_EQ(audit.output.find("form fields: 0") != std::string::npos, !keep) << audit.output;
    EXPECT_EQ(audit.output.find("info no") != std::string::npos, !keep) << audit.output;
  }
}

// Both pages point at one content stream object. Overwriting that stream in place would blank page
// 0 too, so the target must be given new content of its own.
TEST(StrictRedactorTest, ContentSharedWithAnotherPageIsLeftForIt) {
  TempDir dir;
  PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int shared = b.addStream("", "BT /F1 12 Tf 72 700 Td (Shared words) Tj ET");
  const std::string page = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           PdfBuilder::ref(font) + " >> >> /Contents " + PdfBuilder::ref(shared);
  auto input = dir.write("in.pdf", treeDocument(b, {page, page}));
  auto output = dir.path() / "out.pdf";
  StrictRedactor::redactCombined(input, output, {{1, {"Shared"}}}, {}, TextRedactionStyle::blackBar,
                                 BarTone::black, false);
  EXPECT_NE(testing::popplerPageText(output, 0).find("Shared words"), std::string::npos);
  EXPECT_TRUE(blank(testing::popplerPageText(output, 1)));
}

// Covers where a term's paint comes from: its exact lines, the case-insensitive find boxes, or
// boxes handed in by the caller.
TEST(StrictRedactorTest, FindBoxesStandInWhenNoTextBoxIsMade) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument({textPage({"Alpha SECRET Omega"})}));
  const std::vector<Rect> upper = PDFiumVerifier::termRects(input, 0, {"SECRET"});
  ASSERT_EQ(upper.size(), 1u);
  const Rect hit = upper[0];
  auto output = dir.path() / "out.pdf";
  // The exact search finds nothing for "secret"; the case-insensitive find does, and its box
  // is whitened exactly (not grown): the "A" of "Alpha" just left of it stays.
  StrictRedactor::redactCombined(input, output, {{0, {"secret"}}}, {}, TextRedactionStyle::remove,
                                 BarTone::black, false);
  RgbaCanvas page = testing::renderPage(output, 0, kLetter);
  EXPECT_GT(testing::redAt(page, kLetter, hit.midX(), hit.midY()), 250);
  EXPECT_EQ(testing::popplerPageText(output, 0).find("SECRET"), std::string::npos);
  // A page named by the preset boxes with none is not searched by its terms: the find box
  // is painted. Listed boxes are painted instead of the term's own lines.
  StrictRedactor::redactCombined(input, output, {{0, {"SECRET"}}}, {}, TextRedactionStyle::blackBar,
                                 BarTone::black, false, 200, StrictRedactor::BoxesByPage{{0, {}}});
  page = testing::renderPage(output, 0, kLetter);
  EXPECT_LT(testing::redAt(page, kLetter, hit.midX(), hit.midY()), 10);
  StrictRedactor::redactCombined(input, output, {{0, {"SECRET"}}}, {}, TextRedactionStyle::blackBar,
                                 BarTone::black, false, 200,
                                 StrictRedactor::BoxesByPage{{0, {Rect{300, 400, 50, 50}}}});
  // The listed box covers x 300 to 350 and y 400 to 450, so its centre is (325, 425).
  page = testing::renderPage(output, 0, kLetter);
  EXPECT_LT(testing::redAt(page, kLetter, 325, 425), 10);
  // The term is still drawn in this image, so the sample may touch a letter's edge; it only has to
  // be clearly lighter than a bar.
  EXPECT_GT(testing::redAt(page, kLetter, hit.midX(), hit.midY()), 100);
}

TEST(StrictRedactorTest, IncludedFlagCountsOnlyForTheCombinedRun) {
  TempDir dir;
  auto input =
      dir.write("in.pdf", testing::simpleDocument({textPage({"Alpha"}), textPage({"Beta"})}));
  auto output = dir.path() / "out.pdf";
  // The last argument clears the included flag. redactCombined skips such a region and is left
  // with no target page, while redactRegions uses it regardless.
  const RegionSelection excluded = pointsRegion(1, 60, 690, 300, 715, false);
  EXPECT_THROW(StrictRedactor::redactCombined(input, output, {}, {excluded},
                                              TextRedactionStyle::remove, BarTone::black, false),
               RedactionError);
  EXPECT_FALSE(std::filesystem::exists(output));
  StrictRedactor::redactRegions(input, output, {excluded}, TextRedactionStyle::remove,
                                BarTone::black, false);
  EXPECT_NE(testing::popplerPageText(output, 0).find("Alpha"), std::string::npos);
  EXPECT_TRUE(blank(testing::popplerPageText(output, 1)));
}

// A run that cannot be made safe throws and leaves no file of any kind.
TEST(StrictRedactorTest, FailuresWriteNothing) {
  TempDir dir;
  // At 200 dpi the second page would need about 55555 pixels a side, some 3.1 billion in total,
  // which makes it the page that cannot be rasterized.
  auto input =
      dir.write("in.pdf", testing::simpleDocument({textPage({"Alpha Secret"}),
                                                   textPage({"Huge"}, "", "[0 0 20000 20000]")}));
  auto garbage = dir.write("garbage.pdf", "not a pdf at all");
  auto output = dir.path() / "out.pdf";
  using Kind = RedactionError::Kind;
  // Each call is wrapped in a function so that it runs inside the try block of the loop and not
  // while the table is being built.
  struct Case {
    const char* name;
    std::function<void()> run;
    Kind kind;
  };
  const RegionSelection beyond = pointsRegion(5, 60, 690, 300, 715);
  const Case cases[] = {
      {"oversized target page",
       [&] {
         // Page 0 could be redacted on its own. One page that cannot be rasterized must fail the
         // whole run, so that no partly redacted file is written.
         StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}, {1, {"Huge"}}}, {},
                                        TextRedactionStyle::remove, BarTone::black, false);
       },
       Kind::writeFailed},
      {"scale not finite",
       [&] {
         StrictRedactor::redactCombined(input, output, {{0, {"Secret"}}}, {},
                                        TextRedactionStyle::remove, BarTone::black, false,
                                        std::numeric_limits<double>::infinity());
       },
       Kind::writeFailed},
      {"regions only, every region beyond the last page",
       [&] {
         StrictRedactor::redactRegions(input, output, {beyond}, TextRedactionStyle::remove,
                                       BarTone::black, false);
       },
       Kind::noTargetPages},
      {"only empty terms and pages out of range",
       [&] {
         // Each entry drops out for a different reason: an empty term, a page past the end and a
         // negative page. The region is past the end as well, so no target remains.
         StrictRedactor::redactCombined(input, output, {{0, {""}}, {7, {"Secret"}}, {-1, {"x"}}},
                                        {beyond}, TextRedactionStyle::remove, BarTone::black,
                                        false);
       },
       Kind::noTargetPages},
      {"unreadable input",
       [&] {
         StrictRedactor::redactCombined(garbage, output, {{0, {"Secret"}}}, {},
                                        TextRedactionStyle::remove, BarTone::black, false);
       },
       Kind::unreadable},
      {"missing input",
       [&] {
         // The region would give noTargetPages with a readable input. Expecting unreadable here
         // fixes which error wins when both apply.
         StrictRedactor::redactRegions(dir.path() / "missing.pdf", output, {beyond},
                                       TextRedactionStyle::remove, BarTone::black, false);
       },
       Kind::unreadable},
      {"output folder missing",
       [&] {
         StrictRedactor::redactCombined(input, dir.path() / "no" / "out.pdf", {{0, {"Secret"}}}, {},
                                        TextRedactionStyle::remove, BarTone::black, false);
       },
       Kind::writeFailed},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      // Records the failure without ending the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RedactionError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_STREQ(error.what(), RedactionError::descriptionOf(c.kind)) << c.name;
    }
    // The list must hold the two inputs and nothing else, which also catches temporary files and a
    // newly created "no" folder. It is checked after each case so that a leftover is blamed on the
    // right one.
    EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"garbage.pdf", "in.pdf"}))
        << c.name;
  }
  // The loop compares what() only with descriptionOf, and both could change together, so the exact
  // wording is pinned here.
  EXPECT_STREQ(RedactionError::unreadable().what(), "The input PDF could not be opened.");
  EXPECT_STREQ(RedactionError::writeFailed().what(), "The redacted PDF could not be written.");
  EXPECT_STREQ(RedactionError::noTargetPages().what(), "No pages were selected for redaction.");
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// The resources sit on the page tree node and reach both pages by inheritance. The form /Fs is
// drawn only by the target and must go, while /Fp is drawn by both and must stay for page 0.
TEST(StrictRedactorTest, InheritedResourcesKeepNothingOnlyTheTargetPageDrew) {
  TempDir dir;
  PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::string fonts = "/Font << /F1 " + PdfBuilder::ref(font) + " >>";
  const int secretForm = b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts + " >>",
      "BT /F1 12 Tf 72 700 Td (Formsecret) Tj ET");
  const int publicForm = b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts + " >>",
      "BT /F1 12 Tf 72 600 Td (Formpublic) Tj ET");
  auto input = dir.write(
      "in.pdf", treeDocument(b,
                             {"/Contents " + PdfBuilder::ref(b.addStream("", "/Fp Do")),
                              "/Contents " + PdfBuilder::ref(b.addStream("", "/Fs Do /Fp Do"))},
                             "/MediaBox [0 0 612 792] /Resources << " + fonts +
                                 " /XObject << /Fs " + PdfBuilder::ref(secretForm) + " /Fp " +
                                 PdfBuilder::ref(publicForm) + " >> >>"));
  // Confirms that the term can be read through the inherited form before the run; without this,
  // its absence afterwards would prove nothing.
  ASSERT_NE(testing::popplerPageText(input, 1).find("Formsecret"), std::string::npos);
  auto output = dir.path() / "out.pdf";
  StrictRedactor::redactCombined(input, output, {{1, {"Formsecret"}}}, {},
                                 TextRedactionStyle::blackBar, BarTone::black, false);
  EXPECT_FALSE(testing::survivesInQdf(output, "Formsecret"));
  EXPECT_NE(testing::popplerPageText(output, 0).find("Formpublic"), std::string::npos);
  EXPECT_TRUE(blank(testing::popplerPageText(output, 1)));
  // The media box is inherited too, so rebuilding the target page must not lose it.
  EXPECT_EQ(PDFiumVerifier::pageGeometries(output), PDFiumVerifier::pageGeometries(input));
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

TEST(StrictRedactorTest, SharedResourceDictionaryKeepsNothingOnlyTheTargetPageDrew) {
  TempDir dir;
  PdfBuilder b;
  // One resource dictionary object for both pages; each draws its own image. The target's
  // samples spell a marker, so any trace of its image is found by a byte search.
  const std::string gray =
      "/Type /XObject /Subtype /Image /Width 10 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8";
  // The image is 10 x 1 pixels at 8 bits of gray, so its data is exactly 10 bytes, the length of
  // each marker word.
  const int kept = b.addStream(gray, "Keptpixels");
  const int secret = b.addStream(gray, "Scansecret");
  const int resources = b.add("<< /XObject << /ImA " + PdfBuilder::ref(kept) + " /ImB " +
                              PdfBuilder::ref(secret) + " >> /ProcSet [/PDF /ImageB] >>");
  std::vector<std::string> pages;
  for (const char* name : {"/ImA", "/ImB"}) {
    // The matrix places the image at x 100 to 400 and y 400 to 430, which the region of 90 to 410
    // by 390 to 440 encloses completely.
    const int content = b.addStream("", std::string("q 300 0 0 30 100 400 cm ") + name + " Do Q");
    pages.push_back("/MediaBox [0 0 612 792] /Resources " + PdfBuilder::ref(resources) +
                    " /Contents " + PdfBuilder::ref(content));
  }
  auto input = dir.write("in.pdf", treeDocument(b, pages));
  auto output = dir.path() / "out.pdf";
  StrictRedactor::redactRegions(input, output, {pointsRegion(1, 90, 390, 410, 440)},
                                TextRedactionStyle::remove, BarTone::black, false);
  // Replacing the target's content is not enough: /ImB must also leave the shared dictionary, or
  // its samples would stay reachable through page 0.
  EXPECT_FALSE(testing::survivesInQdf(output, "Scansecret"));
  EXPECT_TRUE(testing::survivesInQdf(output, "Keptpixels"));
  testing::GrayImage before = testing::popplerGray(input, 0, 50);
  testing::GrayImage after = testing::popplerGray(output, 0, 50);
  ASSERT_TRUE(before.valid() && after.valid());
  EXPECT_EQ(before.pixels, after.pixels);
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

TEST(StrictRedactorTest, ScannedPageLosesItsInkAndItsTextLayerUnderTheMarks) {
  TempDir dir;
  auto input = dir.write(
      "scan.pdf",
      testing::scannedDocument({testing::ScannedPage{{"Account 4711 due"}, 150, 612, 792, 1},
                                testing::ScannedPage{{"Account 4711 due"}, 150, 612, 792, 2}}));
  auto output = dir.path() / "out.pdf";
  // Both pages carry the same text but only page 0 is named, so page 1 shows that a term is not
  // applied to the whole document.
  StrictRedactor::redactCombined(input, output, {{0, {"4711"}}}, {}, TextRedactionStyle::remove,
                                 BarTone::black, false);
  EXPECT_TRUE(blank(testing::popplerPageText(output, 0)));
  EXPECT_NE(testing::popplerPageText(output, 1).find("4711"), std::string::npos);
  RgbaCanvas page = testing::renderPage(output, 0, kLetter);
  // In "Account 4711 due" the digits start at character 8, counted from 0, and are 4 long.
  const Rect digits = testing::scannedTextBox(0, 8, 4);
  int dark = 0;
  for (double x = digits.minX(); x < digits.maxX(); x += 0.5) {
    for (double y = digits.minY(); y < digits.maxY(); y += 0.5) {
      // redAt gives -1 outside the bitmap, which counts as dark, so a misplaced box fails the
      // check instead of passing unseen.
      dark += testing::redAt(page, kLetter, x, y) < 128 ? 1 : 0;
    }
  }
  EXPECT_EQ(dark, 0);
  // The printed word before it is still there.
  const Rect word = testing::scannedTextBox(0, 0, 1);
  // This box covers just the first character of the line. Ink at its centre shows that the mark
  // did not wipe the scan beyond the digits.
  EXPECT_LT(testing::redAt(page, kLetter, word.midX(), word.midY()), 80);
}

}  // namespace
}  // namespace velkano
