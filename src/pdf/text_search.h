#pragma once

#include <cstddef>
#include <memory>
#include <optional>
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
//
// Text that a producer wrapped still matches:
// - a run of spaces and tabs in the term matches any run of white space in the text, line
//   breaks ("\r\n", "\n", "\r", U+2028, U+2029) included;
// - a hyphen ("-", U+2010, U+00AD) that ends a line after a non-space character, and
//   PDFium's line-end hyphen marks U+FFFE and U+0002 (after which it drops the break), match
//   the same hyphen in the term with nothing after it ("ACCT-" + break + "4417" is
//   "ACCT-4417"), or nothing at all ("Transyl-" + break + "vania" is "Transylvania").
// Letter-spaced text matches too ("T r a n s y l v a n i a" is "Transylvania"): the term's
// characters with one blank between every two of them, where a space of the term stands for
// one to three blanks or a line break. Two characters may stand together where a reader
// found their gap too narrow for a space (a kerned pair: "Tr a n s ..."), never three, and at
// least twice as many blanks as such pairs must have been put in ("in to" is no "into"); no
// letter or digit may touch the occurrence on either side. Its location and length run from its
// first character to its last. A term that itself holds a line break is compared as it stands.
struct TextSearch {
  // Every occurrence of `term` in `text`, left to right; occurrences never overlap (the
  // search goes on after the end of each match). Empty for an empty term or text. A
  // match's location and length cover the text it stands for, line breaks and line-end
  // hyphens included.
  static std::vector<TextMatch> find(std::u16string_view text, std::u16string_view term);
  // The same rules for exact comparison of Unicode scalars (no equivalence), as the content
  // editor matches glyphs. Positions count elements of `text`; an element above 0x10FFFF
  // never matches and ends any white space or hyphen around it.
  static std::vector<TextMatch> findScalars(std::u32string_view text, std::u32string_view term);
  // Whether two UTF-8 texts are canonically equivalent (equal once both are in NFC; invalid
  // sequences count as U+FFFD).
  static bool equivalent(std::string_view a, std::string_view b);
  // The NFC form of a UTF-8 text (invalid sequences as U+FFFD): two texts are equivalent
  // exactly when their canonical forms are equal, so it serves as the key of a text in sets
  // and maps. Absent when the text cannot be normalized (too long, or ICU fails).
  static std::optional<std::string> canonical(std::string_view text);
};

// A text of Unicode scalars searched for many terms in turn with TextSearch::findScalars'
// rules and results: its folded forms are made once, not once for every term. Used by one
// thread at a time (it keeps what a search first needs).
class ScalarTextSearch {
 public:
  explicit ScalarTextSearch(std::u32string_view text);
  ~ScalarTextSearch();
  ScalarTextSearch(ScalarTextSearch&&) noexcept;
  ScalarTextSearch& operator=(ScalarTextSearch&&) noexcept;

  std::vector<TextMatch> find(std::u32string_view term) const;

 private:
  struct Folds;
  std::unique_ptr<Folds> folds_;
};

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace velkano
