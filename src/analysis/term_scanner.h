#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "platform/uuid.h"

namespace velkano {

// One occurrence of a search term on a page, for review before export.
struct TermHit {
  UUID id;  // new for every hit made
  std::string term;
  std::int64_t pageIndex = 0;  // position of the page in the scanned list
  std::string context;         // the occurrence with up to 20 UTF-16 units each side, one line
  std::vector<Rect> boxes;     // page space, one per text line

  TermHit(std::string term, std::int64_t pageIndex, std::string context, std::vector<Rect> boxes);

  friend bool operator==(const TermHit&, const TermHit&) = default;
};

struct TermScanner {
  static constexpr std::int64_t defaultLimit = 40;
  // Code units of context kept on each side of an occurrence.
  static constexpr std::size_t contextRadius = 20;

  // Hits of `term` page by page, at most `limit` per page (a negative limit counts as 0).
  static std::vector<TermHit> scan(const std::string& term,
                                   const std::vector<std::vector<PDFCharBox>>& pages,
                                   std::int64_t limit = defaultLimit);
};

}  // namespace velkano
