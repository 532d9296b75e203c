/*
 * Turns region selections into the order and the texts of the regions list. The functions keep no
 * state and work from their arguments alone, so the list can call them again at each refresh. Page
 * indexes come in counted from 0.
 */
#include "ui/regions_list_values.h"

#include <algorithm>
#include <set>

#include "platform/number_text.h"

namespace velkano {

std::vector<RegionSelection> RegionsListValues::regionOrder(
    const std::vector<RegionSelection>& selections) {
  // The id text is made once per selection instead of at each comparison. The pointers refer to
  // the caller's vector, which stays unchanged until the copies are made.
  struct Keyed {
    std::int64_t page;
    std::string id;
    const RegionSelection* selection;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(selections.size());
  for (const RegionSelection& selection : selections) {
    keyed.push_back(Keyed{selection.pageIndex, selection.id.uuidString(), &selection});
  }
  // Selections equal in both page and id keep the order they had in the store.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.page != b.page ? a.page < b.page : a.id < b.id;
  });
  std::vector<RegionSelection> ordered;
  ordered.reserve(keyed.size());
  for (const Keyed& k : keyed) {
    ordered.push_back(*k.selection);
  }
  return ordered;
}

// Three regions with page indexes 0, 0 and 4 give "3 on 2 pages"; an empty store gives "0 on 0
// pages".
std::string RegionsListValues::headerCount(const std::vector<RegionSelection>& selections) {
  std::set<std::int64_t> pages;
  for (const RegionSelection& selection : selections) {
    pages.insert(selection.pageIndex);
  }
  return NumberText::integer(static_cast<std::int64_t>(selections.size())) + " on " +
         NumberText::integer(static_cast<std::int64_t>(pages.size())) + " page" +
         (pages.size() == 1 ? "" : "s");
}

// The box is held in fractions, so an x of 0.125 is written as "12.5%".
std::string RegionsListValues::rowCoordinates(const RegionSelection& selection) {
  const Rect box = selection.boundingBox();
  // Adding 0.0 writes a negative zero as "0.0".
  auto percent = [](double fraction) { return NumberText::fixed(fraction * 100 + 0.0, 1) + "%"; };
  // Each name stays with its value (no-break spaces) when the row is too narrow for one line.
  const std::string nbsp = "\u00a0";
  return "x" + nbsp + percent(box.x) + "  y" + nbsp + percent(box.y) + "  w" + nbsp +
         percent(box.width) + "  h" + nbsp + percent(box.height);
}

std::string RegionsListValues::pageLabel(std::int64_t pageIndex) {
  return "P" + NumberText::integer(pageIndex + 1);
}

std::string RegionsListValues::shapeName(RegionSelection::Shape shape) {
  return shape == RegionSelection::Shape::rectangle ? "Rectangle" : "Polygon";
}

std::string_view RegionsListValues::shapeSymbol(RegionSelection::Shape shape) {
  return shape == RegionSelection::Shape::rectangle ? "rectangle.dashed" : "pentagon";
}

double RegionsListValues::rowOpacity(bool included) {
  return included ? 1.0 : 0.55;
}

}  // namespace velkano
