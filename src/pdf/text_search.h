#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// One occurrence, in UTF-16 code units of the searched text.
struct TextMatch {
  std::size_t location = 0;
  std::size_t length = 0;
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// The string search used for term matching on extracted text: case-sensitive, accent-
// sensitive, but canonically equivalent sequences match each other (a precomposed "é"
// matches "e" + U+0301 and the other way round), and a match never ends inside a base +
// combining-mark sequence ("e" does not match the start of "e" + U+0301).
struct TextSearch {
  // Every occurrence of `term` in `text`, left to right; occurrences never overlap (the
  // search goes on after the end of each match). Empty for an empty term or text.
  static std::vector<TextMatch> find(std::u16string_view text, std::u16string_view term);
  // Whether two UTF-8 texts are canonically equivalent (equal once both are in NFC; invalid
  // sequences count as U+FFFD).
  static bool equivalent(std::string_view a, std::string_view b);
};

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace velkano
