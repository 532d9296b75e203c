/*
 * Counts search terms in page texts by running one matching pass per page and folding its result
 * in different ways. occurrences does the matching for a single page; the other three functions
 * walk the page-to-terms map, skip pages outside the list of texts, and sum, collect or merely
 * tally what occurrences returns. No state is kept between calls.
 */
#include "record/term_hits.h"

#include <cstddef>
#include <set>
#include <string_view>

#include "pdf/text_search.h"

namespace velkano {

namespace {

// The text of an in-range page; null for a page outside the list.
const std::string* pageText(std::int64_t page, const std::vector<std::string>& pageTexts) {
  if (page < 0 || static_cast<std::uint64_t>(page) >= pageTexts.size()) {
    return nullptr;
  }
  return &pageTexts[static_cast<std::size_t>(page)];
}

}  // namespace

TermHits::CountMap TermHits::occurrences(const std::vector<std::string>& terms,
                                         const std::string& pageText) {
  CountMap counts;
  if (terms.empty()) {
    return counts;
  }
  std::u16string text;
  bool converted = false;
  for (const std::string& term : terms) {
    // An entry marks a term as done even when its count is 0, so a repeated term is not searched
    // again.
    if (term.empty() || counts.contains(term)) {
      continue;
    }
    // The page text is converted at the first term that needs it, so a list of empty strings costs
    // no conversion.
    if (!converted) {
      text = utf8ToUtf16(pageText);
      converted = true;
    }
    counts[term] = static_cast<std::int64_t>(TextSearch::find(text, utf8ToUtf16(term)).size());
  }
  return counts;
}

TermHits::Count TermHits::count(const TermMap& termsByPage,
                                const std::vector<std::string>& pageTexts) {
  Count result;
  for (const auto& [page, terms] : termsByPage) {
    const std::string* text = pageText(page, pageTexts);
    if (text == nullptr) {
      continue;
    }
    for (const auto& [term, hits] : occurrences(terms, *text)) {
      // The map creates the entry at 0, so a term without hits still appears in perTerm.
      result.perTerm[term] += hits;
      result.total += hits;
    }
  }
  return result;
}

std::map<std::int64_t, TermHits::CountMap> TermHits::countsByPage(
    const TermMap& termsByPage,
    const std::vector<std::string>& pageTexts) {
  std::map<std::int64_t, CountMap> result;
  for (const auto& [page, terms] : termsByPage) {
    if (const std::string* text = pageText(page, pageTexts)) {
      result[page] = occurrences(terms, *text);
    }
  }
  return result;
}

TermHits::CountMap TermHits::pagesContaining(const TermMap& termsByPage,
                                             const std::vector<std::string>& pageTexts) {
  CountMap result;
  for (const auto& [page, terms] : termsByPage) {
    const std::string* text = pageText(page, pageTexts);
    if (text == nullptr) {
      continue;
    }
    // occurrences lists each distinct term once.
    for (const auto& [term, hits] : occurrences(terms, *text)) {
      // Testing before touching the map keeps terms without hits out of the result, unlike in
      // count.
      if (hits > 0) {
        result[term] += 1;
      }
    }
  }
  return result;
}

}  // namespace velkano
