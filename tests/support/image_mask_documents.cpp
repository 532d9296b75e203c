/*
 * Encodes a small grey gradient as a raw JPEG 2000 codestream, embeds it as an image object and
 * draws it together with a line of text through buildSimpleDocument. An encoder failure throws, so
 * the caller gets no document without image data.
 */
#include "support/image_mask_documents.h"

#include <stdexcept>

#include "support/jpeg2000_encoder.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

std::string grayJpeg2000MaskDocument(bool invisibleText) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 32;
  // The modulo keeps samples within 0-255: at (63, 31) the sum 252 + 62 = 314 wraps to 58.
  const std::string jpx = encodeJpeg2000(
      kWidth, kHeight, 1, [](int x, int y, int) { return (x * 4 + y * 2) % 256; }, false, false);
  if (jpx.empty()) {
    throw std::runtime_error("grey JPEG 2000 mask: the encoder failed");
  }
  PdfBuilder b;
  const int image =
      b.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                      std::to_string(kHeight) + " /ImageMask true /Filter /JPXDecode",
                  jpx);
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  SimplePage page;
  page.content = std::string("q 0 0 1 rg 612 0 0 396 0 0 cm /Im0 Do Q\nBT ") +
                 (invisibleText ? "3 Tr " : "") + "/F1 12 Tf 72 700 Td (Account Falcon 4471) Tj ET";
  // Resources given here replace the default ones of buildSimpleDocument, so /F1 has to be listed
  // again.
  page.resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im0 " +
                   PdfBuilder::ref(image) + " >> >>";
  return buildSimpleDocument(b, {page});
}

}  // namespace velkano::testing
