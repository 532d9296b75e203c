#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// A 128-bit identifier. New ones are random (version 4, RFC 4122 variant) and are written
// as 36 upper-case characters, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  // A fresh random identifier from the cryptographic random source.
  static UUID random();
  // The 8-4-4-4-12 hex form in either case; absent for anything else.
  static std::optional<UUID> parse(std::string_view text);

  std::string uuidString() const;

  friend bool operator==(const UUID&, const UUID&) = default;
  friend auto operator<=>(const UUID&, const UUID&) = default;
};

struct UUIDHash {
  std::size_t operator()(const UUID& id) const noexcept;
};

}  // namespace velkano

template <>
struct std::hash<velkano::UUID> : velkano::UUIDHash {};
