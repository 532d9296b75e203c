#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "pdf/pdf_token.h"

namespace velkano {

// A set of byte values, fixed at compile time (shared read-only state, safe on any thread).
struct ByteSet {
  std::array<bool, 256> bits{};
  constexpr bool contains(unsigned char byte) const { return bits[byte]; }

  static constexpr ByteSet of(std::string_view members) {
    ByteSet set;
    for (char c : members) {
      set.bits[static_cast<unsigned char>(c)] = true;
    }
    return set;
  }
};

// Lexes decoded content-stream bytes into tokens that keep their source bytes, and writes
// token lists back. Knows no operator semantics, except that the data of an inline image
// ("BI" ... "ID" <data> "EI") is kept as one raw token. Never fails.
struct ContentTokenizer {
  // NUL, tab, line feed, form feed, carriage return, space.
  static constexpr ByteSet whitespace = ByteSet::of(std::string_view("\0\t\n\f\r ", 6));
  static constexpr ByteSet delimiters = ByteSet::of("()<>[]{}/%");

  static std::vector<PDFToken> tokenize(std::string_view data);
  // The tokens with their bracketed runs folded into arrays, in one pass: the same tokens as
  // ArrayBuilder::build(tokenize(data)).
  static std::vector<PDFToken> tokenizeFolded(std::string_view data);
  // Each token's serialized bytes, one line feed between two tokens.
  static Bytes serialize(const std::vector<PDFToken>& tokens);
};

// Folds bracketed runs into array tokens.
struct ArrayBuilder {
  // Arrays nested deeper than this are not folded: their brackets stay flat tokens.
  static constexpr std::size_t maxDepth = 1000;

  static std::vector<PDFToken> build(std::vector<PDFToken> tokens);
};

}  // namespace velkano
