#include "support/sample_document.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/pdfium_verifier.h"
#include "pdf/text_search.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::sampleDocument;
using testing::TempDir;

const std::filesystem::path kSample =
    std::filesystem::path(VELKANO_SOURCE_DIR) / "resources" / "sample.pdf";

// The image's box and the --region resources/README.md gives over it (normalised, origin top
// left, on the 612 x 792 page), both in PDF points.
const Rect kImage{72, 500, 144, 108};
const Rect kRegion{0.11 * 612, 792 - (0.22 + 0.16) * 792, 0.26 * 612, 0.16 * 792};

std::size_t count(const std::string& text, const std::string& term) {
  return TextSearch::find(utf8ToUtf16(text), utf8ToUtf16(term)).size();
}

TEST(SampleDocumentTest, CommittedSampleIsWhatTheBuilderMakes) {
  // On a change to sampleDocument(): build/tools/velkano-make-sample resources/sample.pdf
  EXPECT_TRUE(readFile(kSample) == sampleDocument()) << kSample << " is out of date";
}

TEST(SampleDocumentTest, SampleHoldsTheDescribedTermsImageAndRegion) {
  TempDir dir;
  std::filesystem::path file = dir.write("sample.pdf", sampleDocument());

  std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(count(texts[0], "Falcon"), 2u);
  EXPECT_EQ(count(texts[0], "ACCT-4417-2291"), 1u);
  std::string poppler = testing::popplerText(file);
  EXPECT_EQ(count(poppler, "Falcon"), 2u) << poppler;
  EXPECT_EQ(count(poppler, "ACCT-4417-2291"), 1u) << poppler;

  ASSERT_TRUE(kRegion.intersection(kImage) == kImage) << "the region covers the whole image";
  std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_FALSE(boxes[0].empty());
  for (const PDFCharBox& c : boxes[0]) {
    EXPECT_FALSE(c.box.intersects(kRegion)) << "character " << c.text << " inside the region";
  }

  // At 72 dpi one pixel is one point: the image's pixels are its grays, the page's edge around
  // the image white.
  testing::GrayImage render = testing::popplerGray(file, 0, 72, false);
  ASSERT_TRUE(render.valid());
  const int top = 792 - 608;
  for (int y = top; y < top + 108; ++y) {
    for (int x = 72; x < 216; ++x) {
      ASSERT_GE(render.at(x, y), 96) << x << "," << y;
      ASSERT_LE(render.at(x, y), 191) << x << "," << y;
    }
  }
  EXPECT_EQ(render.at(70, top + 50), 255);
  EXPECT_EQ(render.at(218, top + 50), 255);
  EXPECT_EQ(render.at(100, top - 2), 255);
  EXPECT_EQ(render.at(100, top + 110), 255);
}

}  // namespace
}  // namespace velkano
