#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid.h"

namespace velkano {

// One entry of the term list. A disabled term keeps its place, text and count but is skipped
// by hit scans and exports.
struct SearchTerm {
  UUID id;
  std::string text;  // may be empty while not typed yet
  bool enabled = true;

  friend bool operator==(const SearchTerm&, const SearchTerm&) = default;

  // The saved form: a compact JSON array of {"id", "text", "enabled"} objects, ids in
  // upper case; blank terms are left out. Absent when a text cannot be written as JSON (not
  // UTF-8).
  static std::optional<std::string> encodeList(const std::vector<SearchTerm>& terms);
  // Absent unless `bytes` is such an array with all three keys of the right type in every
  // element (ids in either case); unknown keys are ignored, and so are blank terms.
  static std::optional<std::vector<SearchTerm>> decodeList(std::string_view bytes);

  // The one comparison of term texts in the state (duplicates, rescans, counts, hit groups,
  // export plans, labels, renames): exact and case-sensitive, but canonically equivalent
  // texts are the same text (a precomposed letter equals its decomposed form), as the term
  // search matches them.
  static bool sameText(std::string_view a, std::string_view b);
  // The key of a term text in the state's sets and maps: its NFC form, so that two texts
  // share a key exactly when sameText holds for them.
  static std::string textKey(std::string_view text);
  // A text that is empty or white space only: never added as a term, never saved and never
  // searched; a term renamed to it becomes the empty row being typed.
  static bool isBlank(std::string_view text);
  // `text` without white space and line breaks at either end, as a term is added. Bytes that
  // are not UTF-8 are kept.
  static std::string trimmedText(std::string_view text);
};

}  // namespace velkano
