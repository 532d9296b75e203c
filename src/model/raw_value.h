#pragma once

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
