#pragma once

#include <string>

namespace velkano::testing {

// A one-page document whose page shows the line "Account Falcon 4471" (Helvetica 12 at
// 72, 700) and, over the lower half of the page, a grey JPEG 2000 image (one 8-bit
// component, losslessly coded) that its dictionary declares an image mask (/ImageMask
// true). PDFium aborts rendering that page: its mask expects one bit per sample and reads
// past the decoded grey samples' palette. `invisibleText` draws the line in text render
// mode 3 (an OCR layer over the image), so an export of a term on it goes to Strict.
std::string grayJpeg2000MaskDocument(bool invisibleText);

}  // namespace velkano::testing
