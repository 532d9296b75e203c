#include "pdf/invisible_text_pattern.h"

#include <unicode/uchar.h>

#include <optional>

#include "pdf/utf8.h"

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
bool renderModeTailMatches(std::string_view bytes, std::size_t at) {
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

// Whether "I[\s/]" matches at `at` (after the B).
bool inlineImageTailMatches(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size() || bytes[at] != 'I') {
    return false;
  }
  char32_t c = scalarAt(bytes, at + 1).scalar;
  return isSpace(c) || c == '/';
}

// Whether a lead character accepted by `lead` stands at a token start (the start of the
// text, or after white space, "]" or ">") with `tail` matching after it. One pass over the
// text, no recursion; a tail reads only the white-space run after its lead, so every byte is
// read at most twice.
template <class Lead, class Tail>
bool scan(std::string_view bytes, Lead lead, Tail tail) {
  bool boundaryBefore = true;  // the start of the text
  std::size_t at = 0;
  while (at < bytes.size()) {
    Utf8::Step step = scalarAt(bytes, at);
    if (boundaryBefore && lead(step.scalar) && tail(bytes, at + step.length)) {
      return true;
    }
    boundaryBefore = isSpace(step.scalar) || step.scalar == ']' || step.scalar == '>';
    at += step.length;
  }
  return false;
}

}  // namespace

bool InvisibleTextPattern::matches(std::string_view bytes, std::string_view operandDigits) {
  auto lead = [&](char32_t c) {
    return c >= '0' && c <= '9' && operandDigits.find(static_cast<char>(c)) != operandDigits.npos;
  };
  return scan(bytes, lead, renderModeTailMatches);
}

bool InlineImagePattern::matches(std::string_view bytes) {
  return scan(
      bytes, [](char32_t c) { return c == 'B'; }, inlineImageTailMatches);
}

}  // namespace velkano
