#include "support/scanned_pages.h"

#include <gtest/gtest.h>

#include "pdf/pdfium_renderer.h"
#include "pdf/pdfium_verifier.h"

namespace velkano {
namespace {

using testing::ScannedPage;
using testing::TempDir;

// The scan fixture itself: the text layer reads back where the ink is printed.
TEST(ScannedPagesTest, InvisibleTextLayerLiesOverThePrintedInk) {
  TempDir dir;
  auto file = dir.write(
      "scan.pdf", testing::scannedDocument({ScannedPage{{"Account 4711", "Total due"}, 150}}));
  std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Account 4711"), std::string::npos);
  EXPECT_NE(testing::popplerText(file).find("Total due"), std::string::npos);

  const Rect word = testing::scannedTextBox(0, 8, 4);  // "4711"
  std::vector<Rect> rects = PDFiumVerifier::termRects(file, 0, {"4711"});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].midX(), word.midX(), 1.0);
  EXPECT_NEAR(rects[0].midY(), word.midY(), 2.0);

  // Rendered: dark in the middle of a printed character, paper (noisy, light) between lines.
  PDFiumPageRequest request;
  request.render = PDFiumRenderSpec{Rect{0, 0, 612, 792}, 1, PixelSize{612, 792}};
  PDFiumRenderer::visitPages(file, {request}, [&](PDFiumPageContent& page) {
    ASSERT_EQ(page.status, PDFiumPageStatus::ok);
    const Rect glyph = testing::scannedTextBox(0, 8, 1);
    const std::uint8_t* ink =
        page.canvas.pixel(static_cast<int>(glyph.midX()), static_cast<int>(glyph.midY()));
    const std::uint8_t* paper = page.canvas.pixel(300, 690);
    ASSERT_NE(ink, nullptr);
    ASSERT_NE(paper, nullptr);
    EXPECT_LT(ink[0], 80);
    EXPECT_GT(paper[0], 200);
  });
}

}  // namespace
}  // namespace velkano
