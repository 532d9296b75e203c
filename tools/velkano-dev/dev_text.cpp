#include "dev_text.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/uuid.h"

namespace velkano::dev {

void out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string number(double value) {
  char buffer[64];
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
  if (!v || v->size() != 4 || !((*v)[2] > 0) || !((*v)[3] > 0)) {
    return std::nullopt;
  }
  return std::make_pair(parts->first,
                        std::optional<Rect>(Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]}));
}

std::optional<std::string> parseMarkOption(const std::vector<std::string>& args,
                                           std::size_t& i,
                                           MarkOptions& options) {
  const std::string& arg = args[i];
  if (arg == "--term") {
    auto parts = pageAndRest(args[++i]);
    if (!parts || parts->second.empty()) {
      return "--term takes PAGE:TEXT with a 0-based page: " + args[i];
    }
    options.pageTerms[parts->first].emplace_back(parts->second);
  } else if (arg == "--region" || arg == "--polygon") {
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
  std::error_code error;
  if (std::filesystem::equivalent(options.input, options.output, error)) {
    return "OUT must not be IN: the input is kept as it is";
  }
  return "";
}

}  // namespace velkano::dev
