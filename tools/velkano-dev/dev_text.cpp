/*
 * Turns argument text into values for the commands, and values into text. parseMarkOption collects
 * marks one option at a time, completeMarkOptions then adds IN and OUT and checks the whole, and
 * termsBeyondDocument needs a page count besides. These three hand problems back as text and leave
 * printing and the exit status to the caller.
 */
#include "dev_text.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "pdf/utf8.h"
#include "platform/uuid.h"

namespace velkano::dev {

void out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string number(double value) {
  char buffer[64];
  // Gives the shortest text that reads back as the same double, so 0.1 stays "0.1". That fits the
  // buffer easily, and since no terminator is written, result.ptr marks the end.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string number(std::int64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string yesNo(bool value) {
  return value ? "yes" : "no";
}

std::optional<std::pair<std::int64_t, std::optional<Rect>>> parsePageBox(std::string_view text) {
  auto parts = pageAndRest(text);
  if (!parts) {
    return std::nullopt;
  }
  if (parts->second.empty()) {
    return std::make_pair(parts->first, std::optional<Rect>());
  }
  std::optional<std::vector<double>> v = parseNumbers(parts->second, 4);
  // Written as a negated "greater than" so that NaN is refused along with zero and negative sizes:
  // "3:10,20,0,5" fails on its width.
  if (!v || v->size() != 4 || !((*v)[2] > 0) || !((*v)[3] > 0)) {
    return std::nullopt;
  }
  return std::make_pair(parts->first,
                        std::optional<Rect>(Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]}));
}

namespace {

// Whether a character can never be found on its own in a page's text: white space, a control
// or format character, or a combining mark.
bool unsearchable(char32_t scalar) {
  const auto c = static_cast<UChar32>(scalar);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
      return true;
    default:
      // Catches what the categories above miss, such as the plain space, which is a separator and
      // not a control character.
      return u_isUWhiteSpace(c) != 0;
  }
}

// Why `term` can never be a hit; "" when it can.
std::string termProblem(std::string_view term) {
  if (!Utf8::isValid(term)) {
    return "is not valid UTF-8";
  }
  // One searchable character is enough: " a" passes at its second character, while a lone space
  // runs out of the loop.
  for (std::size_t at = 0; at < term.size();) {
    const std::optional<Utf8::Step> step = Utf8::next(term, at);
    if (!step) {
      return "is not valid UTF-8";
    }
    if (!unsearchable(step->scalar)) {
      return "";
    }
    at += step->length;
  }
  return "holds only white space, control characters or combining marks";
}

}  // namespace

std::optional<std::string> parseMarkOption(const std::vector<std::string>& args,
                                           std::size_t& i,
                                           MarkOptions& options) {
  // Bound before i moves, so arg still names the option after ++i, when args[i] is its value.
  const std::string& arg = args[i];
  if (arg == "--term") {
    auto parts = pageAndRest(args[++i]);
    if (!parts || parts->second.empty()) {
      return "--term takes PAGE:TEXT with a 0-based page: " + args[i];
    }
    if (std::string problem = termProblem(parts->second); !problem.empty()) {
      return "--term " + problem + ": " + args[i];
    }
    options.pageTerms[parts->first].emplace_back(parts->second);
  } else if (arg == "--region" || arg == "--polygon") {
    // Only the chosen side of the conditional is evaluated, so i advances once.
    std::optional<RegionSelection> selection =
        arg == "--region" ? parseRegion(args[++i]) : parsePolygon(args[++i]);
    if (!selection) {
      return "bad " + arg + " (normalised, origin top left of the displayed page): " + args[i];
    }
    options.selections.push_back(*selection);
  } else if (arg == "--style") {
    std::optional<TextRedactionStyle> style = fromRawValue<TextRedactionStyle>(args[++i]);
    if (!style) {
      return "--style takes remove, black_bar or outlined_blank: " + args[i];
    }
    options.style = *style;
  } else if (arg == "--tone") {
    std::optional<BarTone> tone = fromRawValue<BarTone>(args[++i]);
    if (!tone) {
      return "--tone takes black, dark_gray or medium_gray: " + args[i];
    }
    options.tone = *tone;
  } else {
    // i has not moved here, so the caller can still try the argument as something else.
    return std::nullopt;
  }
  return std::string();
}

std::string completeMarkOptions(const std::vector<std::string>& positional, MarkOptions& options) {
  if (positional.size() != 2) {
    return "IN and OUT are required";
  }
  if (options.pageTerms.empty() && options.selections.empty()) {
    return "give at least one --term, --region or --polygon";
  }
  options.input = positional[0];
  options.output = positional[1];
  if (options.input.empty()) {
    return "IN is empty";
  }
  // OUT names the file to write, and the record beside it is named after it.
  const std::string name = options.output.filename().string();
  // A path ending in a slash, such as "out/", has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..") {
    return "OUT must name a file: " + options.output.string();
  }
  if (!Utf8::isValid(options.output.string())) {
    return "OUT is not valid UTF-8 (the record could not name it)";
  }
  std::error_code error;
  // Compares the files and not the spelling, so a link to IN is caught too. An OUT that does not
  // exist yet compares as false and passes.
  if (std::filesystem::equivalent(options.input, options.output, error)) {
    return "OUT must not be IN: the input is kept as it is";
  }
  return "";
}

std::string termsBeyondDocument(const MarkOptions& options, std::int64_t pageCount) {
  if (pageCount <= 0) {
    return "";
  }
  const std::string last = " beyond the last page (" + number(pageCount - 1) + ", 0-based)";
  for (const auto& [page, terms] : options.pageTerms) {
    if (page >= pageCount) {
      // front() is valid because parseMarkOption creates a page's entry only together with a term.
      // With 3 pages, a term on page 3 is refused and 2 is named as the last page.
      return "--term " + number(page) + ":" + terms.front() + ": page " + number(page) + last;
    }
  }
  return "";
}

}  // namespace velkano::dev
