#pragma once

#include <string_view>

namespace velkano {

// The textual sign of an invisible text layer in content-stream bytes: the operand 3 before
// the operator Tr, i.e. the pattern (^|[\s\]>])3\s+Tr([\s\[<]|$) where \s is Unicode white
// space (tab, line feed, form feed, carriage return and the separators of category Z). The
// bytes are read as UTF-8 with invalid sequences replaced.
struct InvisibleTextPattern {
  static bool matches(std::string_view bytes);
};

}  // namespace velkano
