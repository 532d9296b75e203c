#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velkano {

// Every enumeration with a text raw value specialises EnumCases<E> with `all`, the cases in
// picker order, and provides an overload rawValue(E). fromRawValue<E> is the exact inverse:
// case-sensitive, no trimming.
template <class E>
struct EnumCases;

template <class E>
constexpr const auto& allCases() {
  return EnumCases<E>::all;
}

// The position of a case in EnumCases<E>::all (a picker's index); -1 for none.
template <class E>
int caseIndex(E value) {
  int index = 0;
  for (E candidate : EnumCases<E>::all) {
    if (candidate == value) {
      return index;
    }
    ++index;
  }
  return -1;
}

// The case at a picker's index, clamped into the list.
template <class E>
E caseAt(int index) {
  const auto& all = EnumCases<E>::all;
  const int last = static_cast<int>(all.size()) - 1;
  return all[static_cast<std::size_t>(index < 0 ? 0 : index > last ? last : index)];
}

template <class E>
std::optional<E> fromRawValue(std::string_view text) {
  for (E value : EnumCases<E>::all) {
    if (rawValue(value) == text) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace velkano
