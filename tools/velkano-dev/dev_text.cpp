#include "dev_text.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/uuid.h"

namespace velkano::dev {

namespace {

// Comma-separated finite numbers, at most `limit` of them.
std::optional<std::vector<double>> numbers(std::string_view text, std::size_t limit) {
  std::vector<double> values;
  while (values.size() < limit) {
    std::size_t comma = text.find(',');
    std::optional<double> value = parseWhole<double>(text.substr(0, comma));
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    values.push_back(*value);
    if (comma == std::string_view::npos) {
      return values;
    }
    text = text.substr(comma + 1);
  }
  return std::nullopt;
}

}  // namespace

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

std::optional<std::int64_t> parseIndex(std::string_view text) {
  std::optional<std::int64_t> value = parseWhole<std::int64_t>(text);
  if (!value || *value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::pair<std::int64_t, std::string_view>> pageAndRest(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::int64_t> page = parseIndex(text.substr(0, colon));
  if (!page) {
    return std::nullopt;
  }
  return std::make_pair(*page, text.substr(colon + 1));
}

std::optional<RegionSelection> parseRegion(std::string_view text) {
  auto parts = pageAndRest(text);
  std::optional<std::vector<double>> v = parts ? numbers(parts->second, 4) : std::nullopt;
  if (!v || v->size() != 4 || !((*v)[2] > 0) || !((*v)[3] > 0)) {
    return std::nullopt;
  }
  RegionSelection selection = RegionSelection::rectangle(
      parts->first, Point{(*v)[0], (*v)[1]}, Point{(*v)[0] + (*v)[2], (*v)[1] + (*v)[3]},
      std::nullopt, true, false);
  return selection.isUnusable() ? std::nullopt : std::optional(selection);
}

std::optional<RegionSelection> parsePolygon(std::string_view text) {
  constexpr std::size_t maxPoints = 4096;
  auto parts = pageAndRest(text);
  std::optional<std::vector<double>> v =
      parts ? numbers(parts->second, 2 * maxPoints) : std::nullopt;
  if (!v || v->size() < 6 || v->size() % 2 != 0) {
    return std::nullopt;
  }
  std::vector<Point> points;
  for (std::size_t i = 0; i < v->size(); i += 2) {
    points.push_back(Point{(*v)[i], (*v)[i + 1]});
  }
  RegionSelection selection(UUID::random(), parts->first, RegionSelection::Shape::polygon,
                            std::move(points), std::nullopt, true, false);
  return selection.isUnusable() ? std::nullopt : std::optional(selection);
}

std::optional<std::pair<std::int64_t, std::optional<Rect>>> parsePageBox(std::string_view text) {
  auto parts = pageAndRest(text);
  if (!parts) {
    return std::nullopt;
  }
  if (parts->second.empty()) {
    return std::make_pair(parts->first, std::optional<Rect>());
  }
  std::optional<std::vector<double>> v = numbers(parts->second, 4);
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
