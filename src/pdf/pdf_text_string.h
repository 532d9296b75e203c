#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pdf/qpdf_document.h"

namespace velkano {

// A PDF text string as UTF-8: UTF-16 after a byte-order mark (FE FF or FF FE), else UTF-8,
// else PDFDocEncoding. Absent for no bytes or UTF-16 that does not decode.
std::optional<std::string> decodePDFTextString(const std::optional<Bytes>& bytes);

// The same reading, never absent: UTF-16 is read unit by unit, an unpaired surrogate as
// U+FFFD and a last odd byte left out. For searching text wherever a string holds it.
std::string readPDFTextString(std::string_view bytes);

// The scalar a PDFDocEncoding byte stands for (U+FFFD for 0x9F, which it leaves undefined).
char32_t pdfDocEncodingScalar(unsigned char byte);

}  // namespace velkano
