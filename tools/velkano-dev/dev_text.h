#pragma once

// Output and argument helpers shared by the velkano-dev commands. Numbers are written and
// read with std::to_chars / std::from_chars, never through the locale.

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "model/region_selection.h"

namespace velkano::dev {

// Writes text to stdout as it is.
void out(const std::string& text);

std::string number(double value);
std::string number(std::int64_t value);
std::string yesNo(bool value);

// The whole of `text` as a number of type T; absent when anything else is in it.
template <class T>
std::optional<T> parseWhole(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A 0-based page or character index.
std::optional<std::int64_t> parseIndex(std::string_view text);

// "PAGE:rest" with a 0-based page.
std::optional<std::pair<std::int64_t, std::string_view>> pageAndRest(std::string_view text);

// "PAGE:x,y,w,h": a 0-based page and a rectangle normalised to the displayed page (origin at
// the top left, y down); absent when malformed or unusable.
std::optional<RegionSelection> parseRegion(std::string_view text);
// "PAGE:x1,y1,x2,y2,...": a polygon of at least three points, normalised the same way.
std::optional<RegionSelection> parsePolygon(std::string_view text);

// What a command is told to remove, given as for redact: --term PAGE:TEXT,
// --region PAGE:x,y,w,h and --polygon PAGE:x1,y1,x2,y2,... (0-based pages, coordinates
// normalised to the displayed page with the origin at the top left).
struct Marks {
  std::map<std::int64_t, std::vector<std::string>> pageTerms;
  std::vector<RegionSelection> selections;
};
// Takes `value` for `option` when it is one of the three: answers "" when taken, an error
// text when the value is malformed; absent when `option` is another one.
std::optional<std::string> takeMark(std::string_view option, const std::string& value, Marks& marks);

}  // namespace velkano::dev
