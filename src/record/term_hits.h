#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkano {

// How often the search terms occur in the page texts PDFium extracted from a PDF. A term is
// found with TextSearch::find, the one matcher of the system: case- and accent-sensitive,
// canonically equivalent sequences equal, occurrences never overlapping; an empty term is
// never searched. Pure functions on values.
struct TermHits {
  // 0-based page -> the terms that target it (a list may repeat a term or hold "").
  using TermMap = std::map<std::int64_t, std::vector<std::string>>;
  // Term text -> count.
  using CountMap = std::map<std::string, std::int64_t>;

  struct Count {
    std::int64_t total = 0;
    CountMap perTerm;  // every non-empty term of an in-range page, 0 when found nowhere
    friend bool operator==(const Count&, const Count&) = default;
  };

  // For each non-empty term (once, however often listed) its occurrences in `pageText`; a
  // term that does not occur has the entry 0.
  static CountMap occurrences(const std::vector<std::string>& terms, const std::string& pageText);

  // Occurrences summed over the targeted pages, in total and per term. Pages outside
  // `pageTexts` (negative or past the end) count for nothing.
  static Count count(const TermMap& termsByPage, const std::vector<std::string>& pageTexts);

  // Each in-range targeted page's `occurrences`.
  static std::map<std::int64_t, CountMap> countsByPage(const TermMap& termsByPage,
                                                       const std::vector<std::string>& pageTexts);

  // For each term, on how many of its in-range target pages it occurs at least once (a term
  // listed twice for one page counts that page once); a term found nowhere has no entry.
  static CountMap pagesContaining(const TermMap& termsByPage,
                                  const std::vector<std::string>& pageTexts);
};

}  // namespace velkano
