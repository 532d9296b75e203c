/*
 * Reads pages, number lists and region shapes from script text, reporting any failure as an absent
 * value. parseRegion and parsePolygon split off the page with pageAndRest, pass the remainder to
 * parseNumbers and build a RegionSelection, whose isUnusable has the last word. A missing page
 * leaves the numbers absent too, so one test covers both.
 */
#include "state/script_values.h"

#include <cmath>

#include "platform/uuid.h"

namespace velkano {

std::optional<std::vector<double>> parseNumbers(std::string_view text, std::size_t limit) {
  std::vector<double> values;
  while (values.size() < limit) {
    std::size_t comma = text.find(',');
    std::optional<double> value = parseWhole<double>(text.substr(0, comma));
    // std::from_chars reads "inf" and "nan" as doubles, so they are turned away here. The empty
    // piece after the last comma of "1,2," already fails in parseWhole.
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    values.push_back(*value);
    if (comma == std::string_view::npos) {
      return values;
    }
    text = text.substr(comma + 1);
  }
  // Reached when a comma follows the last number allowed: with limit 4, "1,2,3,4,5" ends here
  // while "1,2,3,4" returns inside the loop.
  return std::nullopt;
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
  std::optional<std::vector<double>> v = parts ? parseNumbers(parts->second, 4) : std::nullopt;
  if (!v || v->size() != 4 || !((*v)[2] > 0) || !((*v)[3] > 0)) {
    return std::nullopt;
  }
  // Width and height become the opposite corner: "0:0.1,0.2,0.3,0.4" spans (0.1, 0.2) to (0.4,
  // 0.6) on page 0.
  RegionSelection selection = RegionSelection::rectangle(
      parts->first, Point{(*v)[0], (*v)[1]}, Point{(*v)[0] + (*v)[2], (*v)[1] + (*v)[3]},
      std::nullopt, true, false);
  return selection.isUnusable() ? std::nullopt : std::optional(selection);
}

std::optional<RegionSelection> parsePolygon(std::string_view text) {
  constexpr std::size_t maxPoints = 4096;
  auto parts = pageAndRest(text);
  std::optional<std::vector<double>> v =
      parts ? parseNumbers(parts->second, 2 * maxPoints) : std::nullopt;
  // Three points need six numbers; an odd count would make the loop below read a y past the end.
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

}  // namespace velkano
