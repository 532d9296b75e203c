#pragma once

#include <string_view>

namespace velkano {

// The substring test the analysis engines use for search terms in decoded text (UTF-8):
// case-sensitive, with canonically equivalent sequences matching each other. An empty term
// is never found.
struct TermSearch {
  static bool contains(std::string_view text, std::string_view term);
};

}  // namespace velkano
