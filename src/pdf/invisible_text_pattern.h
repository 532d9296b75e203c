#pragma once

#include <string_view>

namespace velkano {

// Textual signs in content-stream bytes, found by a linear scan (no regular-expression
// engine: a hostile stream must not cost more than one pass). The bytes are read as UTF-8
// with invalid sequences replaced; \s below is Unicode white space (tab, line feed, form
// feed, carriage return and the separators of category Z), ^ and $ the ends of the text.

// A text render mode operator whose operand is one of `operandDigits`, standing as a token
// of its own: (^|[\s\]>])[digits]\s+Tr([\s\[<]|$). The default is the invisible mode 3.
struct InvisibleTextPattern {
  static bool matches(std::string_view bytes, std::string_view operandDigits = "3");
};

// An inline image operator: (^|[\s\]>])BI[\s/].
struct InlineImagePattern {
  static bool matches(std::string_view bytes);
};

}  // namespace velkano
