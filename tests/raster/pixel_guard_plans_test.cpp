/*
 * Checks which pages get an OCR pixel plan and with which boxes. A page qualifies when it has both
 * invisible text and an image and a requested term is found on it; the table varies where these
 * are stored, from the page itself through nested forms to inherited resources. The PDFs are built
 * in memory, written to a temporary folder and passed to ocrPlans with a map from page index to
 * terms. The last test calls the helpers for page content directly on a QPDFDocument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "raster/pixel_guard.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// A 2 x 2 gray image stream.
int addImage(PdfBuilder& b) {
  return b.addStream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string("\x20\x40\x60\x80", 4));
}

int addFont(PdfBuilder& b) {
  return b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// Two lines of OCR text in render mode `mode`, each holding "Secret".
std::string ocrText(int mode) {
  // Mode 3 paints nothing and mode 7 only adds to the clipping path, while mode 0 fills the
  // glyphs. The second Td is relative to the first, which puts the lines at y = 700 and 680.
  return "BT " + std::to_string(mode) +
         " Tr /F1 12 Tf 72 700 Td (Secret plan) Tj 0 -20 Td (the Secret place) Tj ET\n";
}

// A PDF image fills the unit square, so the matrix stretches it over the page of 612 x 792 pt. Q
// restores the matrix; without it the text that follows would be scaled too.
const char* const kDrawImage = "q 612 0 0 792 0 0 cm /Im0 Do Q\n";

std::string pageWith(const std::string& content, const std::string& resources) {
  PdfBuilder b;
  return testing::buildSimpleDocument(b, {SimplePage{content, resources}});
}

struct PlanCase {
  const char* name;
  std::string pdf;
  bool planned;
  std::size_t rects;  // when planned
};

// Each case has its own builder, since the object numbers in its references hold only for the
// builder that gave them.
std::vector<PlanCase> planCases() {
  std::vector<PlanCase> cases;
  {
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im0 " +
                      PdfBuilder::ref(image) + " >> >>";
    cases.push_back({"image and mode 3",
                     testing::buildSimpleDocument(b, {SimplePage{kDrawImage + ocrText(3), res}}),
                     true, 2});
  }
  // Invisible text alone gives no plan, as there is no picture of the words to check. Visible text
  // over an image, in the case after it, gives none either.
  cases.push_back({"mode 3 without image", pageWith(ocrText(3), ""), false, 0});
  {
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im0 " +
                      PdfBuilder::ref(image) + " >> >>";
    cases.push_back({"image and mode 0",
                     testing::buildSimpleDocument(b, {SimplePage{kDrawImage + ocrText(0), res}}),
                     false, 0});
  }
  // An inline image has no entry in the resources, so it is found only by reading the content
  // stream.
  cases.push_back(
      {"inline image and mode 7",
       pageWith("q 612 0 0 792 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\x20 EI Q\n" + ocrText(7),
                ""),
       true, 2});
  {
    // A scanned page wrapped in a form: the page only draws the form.
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    // The form carries its own resources and the page names nothing but the form, so the search
    // for text and image has to go into it.
    int form = b.addStream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
        "<< /F1 " +
            PdfBuilder::ref(font) + " >> /XObject << /Im0 " + PdfBuilder::ref(image) + " >> >>",
        kDrawImage + ocrText(3));
    std::string res = "<< /XObject << /Fm0 " + PdfBuilder::ref(form) + " >> >>";
    cases.push_back({"OCR layer and image inside one form",
                     testing::buildSimpleDocument(b, {SimplePage{"/Fm0 Do\n", res}}), true, 2});
  }
  {
    // Two forms that use each other; the image sits in the second.
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    // Reserving gives both object numbers before either stream exists, which a pair of mutual
    // references needs. A search that did not remember the forms it had visited would never end
    // here.
    int first = b.reserve();
    int second = b.reserve();
    b.setStream(
        first,
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm1 " +
            PdfBuilder::ref(second) + " >> >>",
        "/Fm1 Do");
    b.setStream(
        second,
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm0 " +
            PdfBuilder::ref(first) + " /Im0 " + PdfBuilder::ref(image) + " >> >>",
        kDrawImage);
    std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Fm0 " +
                      PdfBuilder::ref(first) + " >> >>";
    cases.push_back({"forms referring to each other",
                     testing::buildSimpleDocument(b, {SimplePage{"/Fm0 Do\n" + ocrText(3), res}}),
                     true, 2});
  }
  {
    // 10,000 distinct forms, each using the next; the last one draws the image.
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    // A walk that recursed once per form would need 10,000 nested calls here.
    constexpr int kChain = 10000;
    std::vector<int> forms(kChain);
    for (int& f : forms) {
      f = b.reserve();
    }
    for (int k = 0; k < kChain; ++k) {
      std::string inner = k + 1 < kChain ? "/Fm " + PdfBuilder::ref(forms[k + 1])
                                         : "/Im0 " + PdfBuilder::ref(image);
      b.setStream(forms[k],
                  "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << " +
                      inner + " >> >>",
                  k + 1 < kChain ? "/Fm Do" : kDrawImage);
    }
    std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Fm " +
                      PdfBuilder::ref(forms[0]) + " >> >>";
    cases.push_back({"chain of 10,000 forms",
                     testing::buildSimpleDocument(b, {SimplePage{"/Fm Do\n" + ocrText(3), res}}),
                     true, 2});
  }
  {
    // 3,000 forms that all share one resources dictionary naming every one of them (read once,
    // not once per form); the image is the last entry.
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    constexpr int kShared = 3000;
    int shared = b.reserve();
    std::string entries;
    for (int k = 0; k < kShared; ++k) {
      // Each form draws only F0, so no chain of Do operators reaches Zz; the image is found
      // through the resources alone. Reading the dictionary again for each form would touch 3,000
      // x 3,001, about 9 million, entries.
      int form = b.addStream(
          "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + PdfBuilder::ref(shared),
          "/F0 Do");
      entries += "/F" + std::to_string(k) + " " + PdfBuilder::ref(form) + " ";
    }
    b.set(shared, "<< /XObject << " + entries + "/Zz " + PdfBuilder::ref(image) + " >> >>");
    // shared + 1 is the first form, F0. This relies on the builder numbering its objects
    // consecutively and on that form being added right after the reservation.
    std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Fm " +
                      PdfBuilder::ref(shared + 1) + " >> >>";
    cases.push_back({"forms sharing one resources dictionary",
                     testing::buildSimpleDocument(b, {SimplePage{"/Fm Do\n" + ocrText(3), res}}),
                     true, 2});
  }
  {
    // The resources come from the page tree node.
    PdfBuilder b;
    int font = addFont(b);
    int image = addImage(b);
    int content = b.addStream("", kDrawImage + ocrText(3));
    // Page and tree refer to each other, so the page's number is reserved first. The page has no
    // Resources entry and takes the one of its parent, as PDF allows.
    int page = b.reserve();
    int tree = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                     "] /Count 1 /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                     " >> /XObject << /Im0 " + PdfBuilder::ref(image) + " >> >> >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(tree) +
                    " /MediaBox [0 0 612 792] /Contents " + PdfBuilder::ref(content) + " >>");
    int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " >>");
    cases.push_back({"inherited resources", b.build(catalog), true, 2});
  }
  return cases;
}

TEST(OcrPlans, FixtureTable) {
  TempDir dir;
  for (const PlanCase& c : planCases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = dir.write("case.pdf", c.pdf);
    std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(file, {{0, {"Secret"}}});
    ASSERT_EQ(plans.size(), c.planned ? 1u : 0u);
    if (c.planned) {
      EXPECT_EQ(plans[0].pageIndex, 0);
      EXPECT_TRUE(plans[0].hasInvisibleText);
      EXPECT_TRUE(plans[0].hasImage);
      ASSERT_EQ(plans[0].runs.size(), c.rects);
      // One rectangle per line, the first line above the second, each about one line high.
      EXPECT_GT(plans[0].runs[0].minY(), plans[0].runs[1].minY());
      for (const Rect& r : plans[0].runs) {
        // "Secret" in 12 pt Helvetica is about 35 pt wide. The lines are 20 pt apart, so a height
        // below 20 rules out a box that spans both.
        EXPECT_GT(r.width, 20);
        EXPECT_GT(r.height, 5);
        EXPECT_LT(r.height, 20);
      }
    }
  }
}

std::string scannedPages(int count, const std::string& text) {
  PdfBuilder b;
  int font = addFont(b);
  int image = addImage(b);
  std::string res = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im0 " +
                    PdfBuilder::ref(image) + " >> >>";
  std::vector<SimplePage> pages(static_cast<std::size_t>(count),
                                SimplePage{std::string(kDrawImage) + text, res});
  return testing::buildSimpleDocument(b, pages);
}

TEST(OcrPlans, PagesInAscendingOrderAndOnlyWhereTheTermIsFound) {
  TempDir dir;
  std::filesystem::path file = dir.write("six.pdf", scannedPages(6, ocrText(3)));
  // Pages 1, 3 and 5 remain. Page 2 lacks its term, page 4 has no terms, page 0 has an empty one,
  // which matches nothing, and -1 and 9 lie outside the six pages. The keys are given unsorted,
  // but the plans come back in page order.
  std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(file, {{5, {"Secret"}},
                                                                {1, {"Secret"}},
                                                                {3, {"Secret"}},
                                                                {2, {"absent"}},
                                                                {4, {}},
                                                                {-1, {"Secret"}},
                                                                {9, {"Secret"}},
                                                                {0, {""}}});
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[0].pageIndex, 1);
  EXPECT_EQ(plans[1].pageIndex, 3);
  EXPECT_EQ(plans[2].pageIndex, 5);
  EXPECT_TRUE(PixelGuard::ocrPlans(file, {}).empty());
}

TEST(OcrPlans, EachMatchOfEachTermAddsItsLines) {
  TempDir dir;
  std::filesystem::path file = dir.write("one.pdf", scannedPages(1, ocrText(3)));
  std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(file, {{0, {"Secret", "plan", "zzz"}}});
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].runs.size(), 3u);  // two "Secret", one "plan"
}

TEST(OcrPlans, TinyGlyphsFallBackToTermRectangles) {
  // At 0.04 pt the character boxes are too small for line rectangles.
  TempDir dir;
  std::filesystem::path file =
      dir.write("tiny.pdf", scannedPages(1, "BT 3 Tr /F1 0.04 Tf 72 700 Td (Secret) Tj ET\n"));
  std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(file, {{0, {"Secret"}}});
  ASSERT_EQ(plans.size(), 1u);
  // Without this assertion the loop would pass on an empty list. The word is about 2.9 x 0.04 =
  // 0.12 pt wide, well under the limit of 0.5.
  ASSERT_FALSE(plans[0].runs.empty());
  for (const Rect& r : plans[0].runs) {
    EXPECT_NEAR(r.minX(), 72, 0.5);
    EXPECT_LT(r.width, 0.5);
  }
}

// Neither garbage nor a missing file throws. Both give an empty list, so a caller cannot tell them
// from a file that has nothing to check.
TEST(OcrPlans, UnreadableFileGivesNoPlans) {
  TempDir dir;
  EXPECT_TRUE(PixelGuard::ocrPlans(dir.write("bad.pdf", "not a pdf"), {{0, {"x"}}}).empty());
  EXPECT_TRUE(PixelGuard::ocrPlans(dir.path() / "missing.pdf", {{0, {"x"}}}).empty());
}

TEST(PixelGuardPageTests, PageContentTextJoinsArrayItems) {
  PdfBuilder b;
  int one = b.addStream("", "q");
  int two = b.addStream("", "Q");
  int page = b.reserve();
  int tree = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  // The array names an object 99 that the file does not define, which PDF treats as null. It adds
  // neither text nor a line break, while each real stream is followed by a newline, so that tokens
  // of neighbouring streams do not run together as qQ.
  b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(tree) +
                  " /MediaBox [0 0 10 10] /Contents [" + PdfBuilder::ref(one) + " 99 0 R " +
                  PdfBuilder::ref(two) + "] >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " >>");
  TempDir dir;
  QPDFDocument doc(dir.write("arr.pdf", b.build(catalog)));
  std::optional<Bytes> text = PixelGuard::pageContentText(doc, *doc.page(0));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "q\nQ\n");
  EXPECT_FALSE(PixelGuard::pageHasHiddenText(doc, *doc.page(0)));
  EXPECT_FALSE(PixelGuard::pageHasImageContent(doc, *doc.page(0)));
}

}  // namespace
}  // namespace velkano
