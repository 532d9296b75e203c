/*
 * Builds a one-page PDF in memory from fixed text and a computed gray image. The font and the
 * image go into the builder before the page, because the page's resources name them by object
 * number.
 */
#include "support/sample_document.h"

#include "support/pdf_builder.h"

namespace velkano::testing {

std::string sampleDocument() {
  constexpr int width = 48;
  constexpr int height = 36;
  // A diagonal ramp of mid grays (96..191), rows top down.
  std::string pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The remainder wraps the ramp: at x = 47, y = 35 it is (94 + 105) % 96 = 7, giving gray
      // 103.
      pixels += static_cast<char>(96 + (2 * x + 3 * y) % 96);
    }
  }
  PdfBuilder b;
  int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int image = b.addStream(
      "/Type /XObject /Subtype /Image /Width 48 /Height 36 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      pixels);
  SimplePage page;
  page.content =
      "BT /F1 12 Tf 72 720 Td 20 TL\n"
      "(Falcon quarterly report) Tj T*\n"
      "(Project Falcon is billed to account ACCT-4417-2291.) Tj T*\n"
      "(The review board approved the budget on Tuesday.) Tj T*\n"
      "(The figures below are provisional.) Tj\n"
      "ET\n"
      "q 144 0 0 108 72 500 cm /Im1 Do Q";
  page.resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im1 " +
                   PdfBuilder::ref(image) + " >> >>";
  return buildSimpleDocument(b, {page});
}

}  // namespace velkano::testing
