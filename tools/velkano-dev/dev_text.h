#pragma once

// Output and argument helpers shared by the velkano-dev commands. Numbers are written and
// read with std::to_chars / std::from_chars, never through the locale.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "platform/geometry.h"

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
// "PAGE:x,y,w,h" in page points (a rectangle of positive size), or "PAGE:" alone (the page
// with no rectangle).
std::optional<std::pair<std::int64_t, std::optional<Rect>>> parsePageBox(std::string_view text);

// The marks the redaction commands share.
struct MarkOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  std::map<std::int64_t, std::vector<std::string>> pageTerms;
  std::vector<RegionSelection> selections;
  TextRedactionStyle style = TextRedactionStyle::remove;
  BarTone tone = BarTone::black;
};
// When args[i] is --term, --region, --polygon, --style or --tone, takes it and its value
// (advancing i past the value) into `options` and answers "" or, for a bad value, the error
// text; answers absent for any other argument. args[i + 1] must exist.
std::optional<std::string> parseMarkOption(const std::vector<std::string>& args,
                                           std::size_t& i,
                                           MarkOptions& options);
// Takes IN and OUT from the positional arguments once every option is read: answers the
// error text ("" when the marks are complete: two distinct files and at least one mark).
std::string completeMarkOptions(const std::vector<std::string>& positional, MarkOptions& options);

}  // namespace velkano::dev
