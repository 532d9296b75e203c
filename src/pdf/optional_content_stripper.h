#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/pdf_token.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// Cuts optional-content sections ("/OC /name BDC" ... matching "EMC") out of content.
struct OptionalContentStripper {
  // Works on tokens as lexed (arrays not yet folded).
  static std::vector<PDFToken> strip(std::vector<PDFToken> tokens);
  // The tokens of `data` stripped, then folded into arrays: the same tokens as
  // ArrayBuilder::build(strip(ContentTokenizer::tokenize(data))).
  static std::vector<PDFToken> stripFolded(std::string_view data);
  // Absent when nothing was removed; otherwise the remaining tokens serialized.
  static std::optional<Bytes> stripStream(std::string_view data);
  // Strips every stream a page draws (its content streams and every form it reaches,
  // QPDFDocument::contentStreamsWithForms), each stream once, replacing the data of those
  // that lost a section (stored unfiltered). Answers the 0-based pages that draw a stream
  // which lost one, ascending. Unreadable streams are left alone; never fails.
  static std::vector<std::int64_t> stripDocument(QPDFDocument& document);
};

}  // namespace velkano
