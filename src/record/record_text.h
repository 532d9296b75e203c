#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/verification_record.h"

#include "platform/number_text.h"

namespace velkano {

// Value formats shared by the summary text and the receipt: integers plain decimal, pixel
// fractions "%.4f", booleans "yes"/"no", and lists joined with a separator.
struct RecordText {
  static std::string integer(std::int64_t n) { return NumberText::integer(n); }
  static std::string fraction(double f) { return NumberText::fixed(f, 4); }
  static std::string yesNo(bool flag) { return flag ? "yes" : "no"; }

  // The style lines of a rule snapshot that are present, as label and stored value:
  // "Text style: ", "Image style: ", "Image fill: ", "Bar tone: ".
  static std::vector<std::pair<std::string, std::string>> styles(const RuleSnapshot& rules) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::pair<const char*, const std::optional<std::string>*> all[] = {
        {"Text style: ", &rules.text_style},
        {"Image style: ", &rules.image_style},
        {"Image fill: ", &rules.image_fill},
        {"Bar tone: ", &rules.bar_tone}};
    for (const auto& [label, style] : all) {
      if (*style) {
        out.emplace_back(label, **style);
      }
    }
    return out;
  }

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
