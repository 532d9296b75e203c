/*
 * Builds small PDFs in memory, redacts chosen regions of them and checks both the returned result
 * and the file that was written. The fixture's run() saves the PDF into a temporary directory,
 * calls the redactor and leaves both paths in members, which text(), the renderer and the verifier
 * then read. So run() has to come before any look at the output. The cases cover visible text,
 * images, invisible text layers over scans, selections that match nothing and resources inherited
 * from the page tree. Where strict handling is required or the selection is unusable, they also
 * check that no output exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_error.h"
#include "region/pass_fixtures.h"
#include "region/region_redactor.h"
#include "region/region_text_support.h"
#include "region/region_verification.h"

namespace velkano {
namespace {

using testing::PassDocument;
using testing::PdfBuilder;
using testing::regionAt;
using testing::TempDir;

class RegionsPassTest : public ::testing::Test {
 protected:
  // Overwrites in.pdf and the path members, so a second call in one test replaces the state of the
  // first.
  RegionRedactionResult run(const std::string& pdf,
                            const std::vector<RegionSelection>& selections,
                            TextRedactionStyle style = TextRedactionStyle::remove) {
    in = dir.write("in.pdf", pdf);
    out = dir.path() / "out.pdf";
    // Without this, the output of an earlier run() in the same test could satisfy or spoil a later
    // check on whether out exists.
    std::filesystem::remove(out);
    return RegionRedactor::redact(in, out, selections, style, BarTone::black, ImageFillColor::black,
                                  false);
  }
  // Extracts the text afresh from the file on disk at each call. The page index is zero-based, and
  // at() throws if the output has fewer pages.
  std::string text(int page) const { return PDFiumVerifier::pageTexts(out).at(page); }

  TempDir dir;
  std::filesystem::path in, out;
};

// The region (x 0.1 ... 0.5, y 0.1 ... 0.2 of the page from the top) holds the words of the
// first line; the rest of the paragraph lies outside.
TEST_F(RegionsPassTest, RegionOverAParagraphRemovesExactlyWhatIsInside) {
  PassDocument doc;
  doc.addPage(doc.line(72, 680, "Inside words") + doc.line(400, 680, "Right side") +
              doc.line(72, 600, "Below the region"));
  // On a 612 by 792 page this spans x 61.2 to 306 and, measured from the bottom, y 633.6 to 712.8.
  // The baseline at 680 falls inside; the words at x 400 and the line at 600 do not.
  RegionSelection region = regionAt(0, 0.1, 0.1, 0.4, 0.1);
  RegionRedactionResult result = run(doc.build(), {region});
  ASSERT_FALSE(result.requiresStrict);
  // The space counts as a glyph: 6 + 1 + 5 = 12.
  EXPECT_EQ(result.removedGlyphs, 12);
  EXPECT_TRUE(result.warnings.empty()) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.matchedFonts.size(), 1u);
  RegionVerificationResult check = RegionVerification::verify(in, out, {region}, 1);
  EXPECT_TRUE(check.opened);
  EXPECT_TRUE(check.geometryPreserved);
  EXPECT_EQ(check.survivingChars, 0);
  EXPECT_EQ(text(0).find("Inside"), std::string::npos);
  EXPECT_NE(text(0).find("Right side"), std::string::npos) << text(0);
  EXPECT_NE(text(0).find("Below the region"), std::string::npos) << text(0);
}

TEST_F(RegionsPassTest, ImageUnderARegionIsFilled) {
  PassDocument doc;
  int image = doc.addGrayImage(100, 100, 255);
  // Draws the white image over x 0 to 306 and y 396 to 792, so the region covers only part of it.
  doc.addPage("q 306 0 0 396 0 396 cm /Im1 Do Q\n", "/Im1 " + PdfBuilder::ref(image));
  RegionRedactionResult result = run(doc.build(), {regionAt(0, 0.1, 0.1, 0.2, 0.2)});
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.imageRedacted, 1);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"image_region_pixel_redacted"});
  auto render = testing::renderGray(out, 0);
  ASSERT_GT(render.width, 0);
  // With one pixel per point, the region runs from 61.2 to 183.6 across and 79.2 to 237.6 down, so
  // this samples its centre. The next point is still on the image, which ends at 306 across and
  // 396 down, but beyond the region.
  EXPECT_LT(render.at(122, 158), 40);   // inside the region
  EXPECT_GT(render.at(280, 300), 200);  // image outside the region
}

TEST_F(RegionsPassTest, CcittImageUnderARegionRequiresStrictAndWritesNothing) {
  PassDocument doc;
  int image = doc.addCCITTImage(64, 64);
  doc.addPage("q 200 0 0 200 100 300 cm /Fax Do Q\n", "/Fax " + PdfBuilder::ref(image));
  RegionRedactionResult result = run(doc.build(), {regionAt(0, 0.2, 0.4, 0.2, 0.2)});
  EXPECT_TRUE(result.requiresStrict);
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings.front(), "image_region_requires_strict");
  ASSERT_EQ(result.imageUnsupported.size(), 1u);
  // The entry is made of the zero-based page, the resource name and the reason.
  EXPECT_EQ(result.imageUnsupported[0], "p0/Fax:unsupported:ccitt");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Builds a page whose white image fills 612 by 792 points, with two lines of text in render mode
// 3, which paints nothing. The font argument affects only the first line, so a caller can break
// that one alone.
std::string scannedPage(PassDocument& doc, const std::string& font = "/F1") {
  int scan = doc.addGrayImage(61, 79, 255);
  doc.addPage("q 612 0 0 792 0 0 cm /Scan Do Q\nBT " + font +
                  " 14 Tf 3 Tr 72 700 Td (Invoice "
                  "number) Tj ET\n" +
                  doc.line(74, 398, "Total due", "3"),
              "/Scan " + PdfBuilder::ref(scan));
  return doc.build();
}

TEST_F(RegionsPassTest, ScannedPageLosesItsWholeOcrLayerAndSaysSo) {
  PassDocument doc;
  // The region spans 388 to 411.8 from the bottom, so it touches the start of "Total due" at 398
  // but not the line at 700. The loss of "Invoice number" therefore shows that the whole layer was
  // cleared.
  RegionRedactionResult result =
      run(scannedPage(doc), {regionAt(0, 0.1, 0.48, 0.05, 0.03)}, TextRedactionStyle::blackBar);
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.textLayerClearedPages, std::vector<std::int64_t>{0});
  // Both lines count, spaces included: 14 for "Invoice number" plus 9 for "Total due".
  EXPECT_EQ(result.removedGlyphs, 23);
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings.back(), "page_text_layer_cleared");
  for (const char* word : {"Invoice", "number", "Total", "due"}) {
    EXPECT_EQ(text(0).find(word), std::string::npos) << word;
  }
  // The bars cover the lines of the former invisible layer too.
  auto render = testing::renderGray(out, 0);
  ASSERT_GT(render.width, 0);
  // This point is on the "Invoice number" line, outside the region. The scan is white there and
  // the text was invisible, so only a bar can make it dark.
  EXPECT_LT(render.at(100, 87), 60);
}

TEST_F(RegionsPassTest, InvisibleTextThatCannotBeDecodedOnAClearedPageRequiresStrict) {
  PassDocument doc;
  // The line set in this font lies outside the region, so it matters only because the whole layer
  // has to go.
  RegionRedactionResult result =
      run(scannedPage(doc, "/Missing"), {regionAt(0, 0.1, 0.48, 0.05, 0.03)});
  EXPECT_TRUE(result.requiresStrict);
  ASSERT_GE(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings.front(), "ocr_text_layer_unremoved");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// An image that touches no region does not make the page scanned; with body text the
// invisible words outside the region stay.
TEST_F(RegionsPassTest, PageWithVisibleTextAndAnUntouchedImageKeepsItsLayer) {
  PassDocument doc;
  int photo = doc.addGrayImage(10, 10, 128);
  doc.addPage("q 612 0 0 300 0 0 cm /Photo Do Q\n" + doc.line(72, 700, "Visible body one") +
                  doc.line(72, 680, "Visible body two") + doc.line(72, 660, "Visible body three") +
                  doc.line(72, 500, "Hidden words", "3"),
              "/Photo " + PdfBuilder::ref(photo));
  // Spans 673.2 to 712.8 from the bottom: the first two visible lines are hit, while the third,
  // the hidden words at 500 and the photo below 300 are not.
  RegionRedactionResult result = run(doc.build(), {regionAt(0, 0.1, 0.1, 0.4, 0.05)});
  ASSERT_FALSE(result.requiresStrict);
  EXPECT_TRUE(result.textLayerClearedPages.empty());
  EXPECT_NE(text(0).find("Hidden words"), std::string::npos);
}

TEST_F(RegionsPassTest, SelectionsBeyondTheDocumentWriteTheInputWithNoGlyphsWarning) {
  PassDocument doc;
  doc.addPage(doc.line(72, 700, "Kept"));
  // Page index 4 does not exist in a one-page document.
  RegionRedactionResult result = run(doc.build(), {regionAt(4, 0.1, 0.1, 0.2, 0.2)});
  EXPECT_FALSE(result.requiresStrict);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"selection_removed_no_glyphs"});
  EXPECT_EQ(result.pageCount, 1);
  EXPECT_NE(text(0).find("Kept"), std::string::npos);

  RegionSelection unusable = regionAt(0, 0.1, 0.1, 0.0, 0.0);
  ASSERT_TRUE(unusable.isUnusable());
  // A region of zero width and height raises an error instead of a warning. The run above did
  // write a file, so the check that follows relies on run() deleting it first.
  EXPECT_THROW(run(doc.build(), {unusable}), RegionRedactorError);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Resources inherited from the page tree: the page gets its own, so the image under the
// region is filled and the text inside it removed like on any other page.
TEST_F(RegionsPassTest, PageWithInheritedResourcesIsRedactedToo) {
  PdfBuilder b;
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int image = b.addStream(
      "/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace "
      "/DeviceGray /BitsPerComponent 8",
      std::string(100, '\xFF'));
  int content = b.addStream("",
                            "q 612 0 0 396 0 396 cm /Im1 Do Q BT /F1 14 Tf 72 700 Td "
                            "(Secret) Tj ET");
  // Page and page tree refer to each other, so the tree's object number is reserved first and its
  // content set once the page exists.
  int pages = b.reserve();
  // Has no /Resources entry of its own; the font and image names resolve only through the parent.
  int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                   " /MediaBox [0 0 612 792] /Contents " + PdfBuilder::ref(content) + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                   "] /Count 1 /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                   " >> /XObject << /Im1 " + PdfBuilder::ref(image) + " >> >> >>");
  std::string pdf = b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
  RegionSelection region = regionAt(0, 0.05, 0.05, 0.5, 0.2);
  RegionRedactionResult result = run(pdf, {region});
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.warnings);
  EXPECT_EQ(result.imageRedacted, 1);
  EXPECT_GT(result.removedGlyphs, 0);
  EXPECT_EQ(RegionVerification::survivingCharacters(out, {region}).total, 0);
  EXPECT_EQ(text(0).find("Secret"), std::string::npos);
}

}  // namespace
}  // namespace velkano
