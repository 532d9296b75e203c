#include "analysis/invisible_text_pattern.h"

#include <unicode/uchar.h>

#include <optional>

#include "analysis/utf8.h"

namespace velkano {

namespace {

// The scalar at `at` and its byte length; a byte that starts no well-formed sequence reads
// as U+FFFD of length 1.
Utf8::Step scalarAt(std::string_view bytes, std::size_t at) {
  std::optional<Utf8::Step> step = Utf8::next(bytes, at);
  return step ? *step : Utf8::Step{U'\uFFFD', 1};
}

bool isSpace(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') {
    return true;
  }
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}

// Whether "\s+Tr([\s\[<]|$)" matches at `at`.
bool tailMatches(std::string_view bytes, std::size_t at) {
  std::size_t spaces = 0;
  while (at < bytes.size()) {
    Utf8::Step step = scalarAt(bytes, at);
    if (!isSpace(step.scalar)) {
      break;
    }
    ++spaces;
    at += step.length;
  }
  if (spaces == 0 || bytes.size() - at < 2 || bytes[at] != 'T' || bytes[at + 1] != 'r') {
    return false;
  }
  at += 2;
  if (at == bytes.size()) {
    return true;
  }
  char32_t c = scalarAt(bytes, at).scalar;
  return isSpace(c) || c == '[' || c == '<';
}

}  // namespace

bool InvisibleTextPattern::matches(std::string_view bytes) {
  bool boundaryBefore = true;  // the start of the text
  std::size_t at = 0;
  while (at < bytes.size()) {
    Utf8::Step step = scalarAt(bytes, at);
    if (step.scalar == '3' && boundaryBefore && tailMatches(bytes, at + 1)) {
      return true;
    }
    boundaryBefore = isSpace(step.scalar) || step.scalar == ']' || step.scalar == '>';
    at += step.length;
  }
  return false;
}

}  // namespace velkano
