#pragma once

#include <optional>

#include "pdf/qpdf_document.h"

namespace velkano {

// The bytes a page's own /Contents draws, for text searches over content streams.
struct PageContent {
  // A lone stream: its data decoded with every filter, absent when that fails. An array:
  // each item's decoded data followed by one line feed, items that are no stream or cannot be
  // decoded skipped (an empty array gives empty bytes). Absent for anything else.
  static std::optional<Bytes> text(const QPDFDocument& document, ObjectHandle page);
};

}  // namespace velkano
