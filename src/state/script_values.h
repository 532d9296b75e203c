#pragma once

// The argument forms of the diagnostics scripts and commands, read with std::from_chars
// (never through the locale).

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "model/region_selection.h"

namespace velkano {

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

// Comma-separated finite numbers, at most `limit` of them.
std::optional<std::vector<double>> parseNumbers(std::string_view text, std::size_t limit);

// "PAGE:rest" with a 0-based page.
std::optional<std::pair<std::int64_t, std::string_view>> pageAndRest(std::string_view text);

// "PAGE:x,y,w,h": a 0-based page and a rectangle normalised to the displayed page (origin at
// the top left, y down); absent when malformed or unusable.
std::optional<RegionSelection> parseRegion(std::string_view text);
// "PAGE:x1,y1,x2,y2,...": a polygon of at least three points, normalised the same way.
std::optional<RegionSelection> parsePolygon(std::string_view text);

}  // namespace velkano
