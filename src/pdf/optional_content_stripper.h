#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pdf/pdf_token.h"

namespace velkano {

// Cuts optional-content sections ("/OC /name BDC" ... matching "EMC") out of content.
struct OptionalContentStripper {
  // Works on tokens as lexed (arrays not yet folded).
  static std::vector<PDFToken> strip(std::vector<PDFToken> tokens);
  // Absent when nothing was removed; otherwise the remaining tokens serialized.
  static std::optional<Bytes> stripStream(std::string_view data);
};

}  // namespace velkano
