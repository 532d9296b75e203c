#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// Standard base64 (RFC 4648, "+/" alphabet, "=" padding) of arbitrary bytes.
struct Base64 {
  static std::string encode(std::string_view bytes);
  // Absent for anything but canonical padded base64 (no white space, no stray characters).
  static std::optional<std::string> decode(std::string_view text);
};

}  // namespace velkano
