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
  // upper case. Absent when a text cannot be written as JSON (not UTF-8).
  static std::optional<std::string> encodeList(const std::vector<SearchTerm>& terms);
  // Absent unless `bytes` is such an array with all three keys of the right type in every
  // element (ids in either case); unknown keys are ignored.
  static std::optional<std::vector<SearchTerm>> decodeList(std::string_view bytes);

  // Equality of term texts as the term editor sees it: exact and case-sensitive, but a
  // precomposed letter equals its decomposed form.
  static bool sameText(std::string_view a, std::string_view b);
  // `text` without white space and line breaks at either end, as a term is added. Bytes that
  // are not UTF-8 are kept.
  static std::string trimmedText(std::string_view text);
};

}  // namespace velkano
