#pragma once

#include <cstdint>
#include <vector>

namespace velkano {

// The codes 0..last not yet taken, as "next free code" links with path compression, so
// filling many overlapping ranges touches each code once.
class FreeCodeSet {
 public:
  explicit FreeCodeSet(std::uint32_t last) : next_(std::size_t{last} + 2) {
    for (std::size_t i = 0; i < next_.size(); ++i) {
      next_[i] = static_cast<std::uint32_t>(i);
    }
  }
  // The smallest free code at or after `code`; last + 1 when none is left.
  std::uint32_t find(std::uint32_t code) {
    std::uint32_t root = code;
    while (next_[root] != root) {
      root = next_[root];
    }
    while (next_[code] != root) {
      std::uint32_t up = next_[code];
      next_[code] = root;
      code = up;
    }
    return root;
  }
  // `code` must be at most last.
  void take(std::uint32_t code) { next_[code] = code + 1; }

 private:
  std::vector<std::uint32_t> next_;
};

}  // namespace velkano
