#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// Small UTF-8 helpers for text read out of PDF files.
struct Utf8 {
  // The scalar starting at `at`, and the bytes it takes; absent for an ill-formed sequence
  // (overlong forms, surrogates and values above U+10FFFF included).
  struct Step {
    char32_t scalar;
    std::size_t length;
  };
  static std::optional<Step> next(std::string_view bytes, std::size_t at);
  static bool isValid(std::string_view bytes);
  static void append(std::string& out, char32_t scalar);
};

}  // namespace velkano
