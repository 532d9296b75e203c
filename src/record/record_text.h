#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/number_text.h"

namespace velkano {

// Value formats shared by the summary text and the receipt: integers plain decimal, pixel
// fractions "%.4f", booleans "yes"/"no", and lists joined with a separator.
struct RecordText {
  static std::string integer(std::int64_t n) { return NumberText::integer(n); }
  static std::string fraction(double f) { return NumberText::fixed(f, 4); }
  static std::string yesNo(bool flag) { return flag ? "yes" : "no"; }

  template <class Items, class Text>
  static std::string joined(const Items& items, std::string_view separator, Text text) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
      if (!first) {
        out += separator;
      }
      first = false;
      out += text(item);
    }
    return out;
  }
};

}  // namespace velkano
