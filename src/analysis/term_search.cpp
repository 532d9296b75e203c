/*
 * Converts both UTF-8 strings to UTF-16 and reports whether TextSearch finds any match; an empty
 * side gives false.
 */
#include "analysis/term_search.h"

#include "pdf/text_search.h"

namespace velkano {

bool TermSearch::contains(std::string_view text, std::string_view term) {
  if (term.empty() || text.empty()) {
    return false;
  }
  return !TextSearch::find(utf8ToUtf16(text), utf8ToUtf16(term)).empty();
}

}  // namespace velkano
