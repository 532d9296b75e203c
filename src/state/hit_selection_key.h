#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace velkano {

// A (term text, 0-based page) group of hits: selection survives a rescan by group, because
// every scan gives its hits new identifiers.
struct HitSelectionKey {
  std::string term;
  std::int64_t page = 0;

  friend bool operator==(const HitSelectionKey&, const HitSelectionKey&) = default;
  friend auto operator<=>(const HitSelectionKey&, const HitSelectionKey&) = default;
};

}  // namespace velkano
