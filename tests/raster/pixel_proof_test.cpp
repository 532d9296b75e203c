// The pixel proof on built pages: a bar over a word proves it, the same bar half a line high
// does not, on a page turned by /Rotate with its crop box off the media box too; removed
// text proves itself against the page drawn without it (its forms' text too); a page whose
// hits have no shape, an output that cannot be read and pages of another size fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "platform/number_text.h"
#include "raster/pixel_proof.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::SimplePage;
using testing::TempDir;

const std::string kWord = "BT /F1 24 Tf 100 600 Td (SECRET) Tj ET\n";

// "0 g x y w h re f\n" for `r`.
std::string fill(const Rect& r) {
  return "0 g " + NumberText::fixed(r.x, 3) + " " + NumberText::fixed(r.y, 3) + " " +
         NumberText::fixed(r.width, 3) + " " + NumberText::fixed(r.height, 3) + " re f\n";
}

// "0 g x y w h re f" over the union of the word's PDFium boxes, grown by 2 pt and moved up by
// `rise`.
std::string barOver(const std::filesystem::path& input, double rise) {
  Rect united = Rect::null();
  const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(input);
  for (const PDFCharBox& box : boxes.at(0)) {
    united = united.unionWith(box.box);
  }
  const Rect bar = united.insetBy(-2, -2);
  return fill(Rect{bar.x, bar.y + rise, bar.width, bar.height});
}

// The word's characters as hit shapes.
ProofPage wordPage(const std::filesystem::path& input) {
  ProofPage page;
  page.hitsInInput = 1;
  const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(input);
  for (const PDFCharBox& box : boxes.at(0)) {
    const Quad quad = Quad::of(box.box);
    page.shapes.push_back(
        ProofShape{{std::begin(quad.p), std::end(quad.p)}, ProofShape::Kind::hit});
  }
  return page;
}

PixelProof::PageResult proveOne(const std::filesystem::path& input,
                                const std::filesystem::path& output,
                                const ProofPage& page,
                                PixelProof::Marking marking,
                                TextRedactionStyle style) {
  PixelProof::Request request;
  request.input = input;
  request.output = output;
  request.pages = {page};
  request.marking = marking;
  request.style = style;
  const std::vector<PixelProof::PageResult> results = PixelProof::prove(request);
  EXPECT_EQ(results.size(), 1u);
  return results.empty() ? PixelProof::PageResult{} : results.front();
}

struct BarCase {
  std::string name;
  std::string pageExtra;  // /Rotate, /CropBox
};

class BarOverAWord : public ::testing::TestWithParam<BarCase> {
 protected:
  TempDir dir;
};

TEST_P(BarOverAWord, ProvesItWhereItLiesAndNotHalfALineHigh) {
  const std::string extra = GetParam().pageExtra;
  const std::filesystem::path input =
      dir.write("in.pdf", testing::simpleDocument({SimplePage{kWord, "", "[0 0 612 792]", extra}}));
  const ProofPage page = wordPage(input);
  ASSERT_EQ(page.shapes.size(), 6u);
  for (const auto& [rise, covered] : std::vector<std::pair<double, bool>>{{0, true}, {12, false}}) {
    const std::filesystem::path output = dir.write(
        "out.pdf", testing::simpleDocument(
                       {SimplePage{kWord + barOver(input, rise), "", "[0 0 612 792]", extra}}));
    const PixelProof::PageResult result =
        proveOne(input, output, page, PixelProof::Marking::painted, TextRedactionStyle::blackBar);
    EXPECT_EQ(result.boxes, 6) << rise;
    EXPECT_EQ(result.passed(), covered) << rise << " " << result.detail;
    EXPECT_EQ(result.failedBoxes, covered ? 0 : 6) << rise;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages,
                         BarOverAWord,
                         ::testing::Values(BarCase{"Upright", ""},
                                           BarCase{"Rotated90", "/Rotate 90"},
                                           BarCase{"Rotated180", "/Rotate 180"},
                                           BarCase{"Rotated270WithACropBox",
                                                   "/Rotate 270 /CropBox [40 300 560 760]"}),
                         [](const auto& info) { return info.param.name; });

TEST(PixelProof, BoxesLandWhereThePageShowsThemNotWhereAnUnturnedPageWould) {
  // On a page turned by 90 degrees, a bar placed where the word would be if the page were
  // shown unturned (its displayed coordinates taken for page coordinates) misses the word.
  TempDir dir;
  const std::string extra = "/Rotate 90";
  const std::filesystem::path input =
      dir.write("in.pdf", testing::simpleDocument({SimplePage{kWord, "", "[0 0 612 792]", extra}}));
  Rect united = Rect::null();
  const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(input);
  for (const PDFCharBox& box : boxes.at(0)) {
    united = united.unionWith(box.box);
  }
  // Displayed at 90 degrees, page point (x, y) shows at (y, x) from the top left; read back
  // as page space from the bottom left that is (y, 612 - x).
  const Rect misplaced{united.minY(), 612 - united.maxX(), united.height, united.width};
  const std::string bar = fill(misplaced);
  const std::filesystem::path output = dir.write(
      "out.pdf", testing::simpleDocument({SimplePage{kWord + bar, "", "[0 0 612 792]", extra}}));
  const PixelProof::PageResult result = proveOne(
      input, output, wordPage(input), PixelProof::Marking::painted, TextRedactionStyle::blackBar);
  EXPECT_EQ(result.detail, PixelProof::kInkUncovered);
}

// A page with a gray band under the word, drawn by the page or by a form.
std::string bandPage(bool word, bool inForm) {
  testing::PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::string fonts = "/Font << /F1 " + testing::PdfBuilder::ref(font) + " >>";
  std::string content = "0.8 g 90 590 220 40 re f 0 g\n";
  std::string xobjects;
  if (word && inForm) {
    const int form = b.addStream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts + " >>", kWord);
    xobjects = " /XObject << /Fm " + testing::PdfBuilder::ref(form) + " >>";
    content += "/Fm Do\n";
  } else if (word) {
    content += kWord;
  }
  return testing::buildSimpleDocument(
      b, {SimplePage{content, "<< " + fonts + xobjects + " >>", "[0 0 612 792]", ""}});
}

TEST(PixelProof, RemovedTextProvesItselfAgainstThePageWithoutIt) {
  TempDir dir;
  for (bool inForm : {false, true}) {
    const std::filesystem::path input = dir.write("in.pdf", bandPage(true, inForm));
    const ProofPage page = wordPage(input);
    ASSERT_EQ(page.shapes.size(), 6u) << inForm;
    const std::filesystem::path removed = dir.write("removed.pdf", bandPage(false, false));
    EXPECT_TRUE(
        proveOne(input, removed, page, PixelProof::Marking::removed, TextRedactionStyle::remove)
            .passed())
        << inForm;
    // The text still drawn: in a form too, the page drawn without its text lacks it.
    const PixelProof::PageResult left =
        proveOne(input, input, page, PixelProof::Marking::removed, TextRedactionStyle::remove);
    EXPECT_EQ(left.detail, PixelProof::kInkUncovered) << inForm;
    EXPECT_EQ(left.failedBoxes, 6) << inForm;
  }
}

TEST(PixelProof, PagesThatCannotBeProvenFail) {
  TempDir dir;
  const std::filesystem::path input =
      dir.write("in.pdf", testing::simpleDocument({SimplePage{kWord}}));
  const std::filesystem::path other =
      dir.write("other.pdf", testing::simpleDocument({SimplePage{kWord, "", "[0 0 600 792]", ""}}));
  const ProofPage page = wordPage(input);

  ProofPage unmarked;
  unmarked.hitsInInput = 2;
  unmarked.shapes.push_back(
      ProofShape{{{100, 100}, {200, 100}, {200, 200}, {100, 200}}, ProofShape::Kind::region});
  EXPECT_EQ(
      proveOne(input, input, unmarked, PixelProof::Marking::painted, TextRedactionStyle::remove)
          .detail,
      PixelProof::kNoMark);
  EXPECT_EQ(proveOne(input, dir.path() / "missing.pdf", page, PixelProof::Marking::painted,
                     TextRedactionStyle::remove)
                .detail,
            PixelProof::kRenderFailed);
  EXPECT_EQ(
      proveOne(input, other, page, PixelProof::Marking::painted, TextRedactionStyle::remove).detail,
      PixelProof::kPageSizeDiffers);
  ProofPage beyond = page;
  beyond.pageIndex = 3;
  EXPECT_EQ(proveOne(input, input, beyond, PixelProof::Marking::painted, TextRedactionStyle::remove)
                .detail,
            PixelProof::kRenderFailed);
  // Nothing to mark and nothing marked: nothing to prove either.
  ProofPage empty;
  const PixelProof::PageResult none =
      proveOne(input, input, empty, PixelProof::Marking::painted, TextRedactionStyle::remove);
  EXPECT_TRUE(none.passed());
  EXPECT_EQ(none.boxes, 0);
}

}  // namespace
}  // namespace velkano
