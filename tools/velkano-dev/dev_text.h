#pragma once

// Output and argument helpers shared by the velkano-dev commands (the script argument forms
// are in state/script_values.h). Numbers are written and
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
#include "state/script_values.h"

namespace velkano::dev {

// Writes text to stdout as it is.
void out(const std::string& text);

std::string number(double value);
std::string number(std::int64_t value);
std::string yesNo(bool value);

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
// The first --term on a page the document does not have, as an error text naming it; "" when
// every term lies on one of `pageCount` pages, or when the count is unknown (0). (A region
// beyond the last page is left to the run, which refuses it when no mark is left.)
std::string termsBeyondDocument(const MarkOptions& options, std::int64_t pageCount);

}  // namespace velkano::dev
