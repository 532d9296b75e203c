// Content-stream bytes through the tokenizer, the array folding and serialization. Checks
// that serialized tokens lex back to the same tokens, and that folded arrays, serialized,
// fold back to the same text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "pdf/content_tokenizer.h"

namespace {

using velkano::ArrayBuilder;
using velkano::ContentTokenizer;
using velkano::PDFToken;
using velkano::fuzz::check;

// Flat tokens (no arrays) alike in kind, bytes and value.
bool sameToken(const PDFToken& a, const PDFToken& b) {
  if (a.kind != b.kind || a.raw != b.raw || a.value.index() != b.value.index()) {
    return false;
  }
  if (a.number() || b.number()) {
    return a.number() == b.number();
  }
  if (a.text() != nullptr) {
    return *a.text() == *b.text();
  }
  if (a.bytes() != nullptr) {
    return *a.bytes() == *b.bytes();
  }
  return a.items() == nullptr && b.items() == nullptr;
}

bool sameTokens(const std::vector<PDFToken>& a, const std::vector<PDFToken>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameToken(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

// A string, hexadecimal string or inline image data runs to the end of the data when it is
// not closed, and would swallow what serialization puts after it.
bool mayRunToEnd(const PDFToken& token) {
  return token.kind == PDFToken::Kind::string || token.kind == PDFToken::Kind::hex ||
         token.kind == PDFToken::Kind::inlineImageData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkano::fuzz::Input input(data, size);
  std::vector<PDFToken> tokens = ContentTokenizer::tokenize(input.rest());

  velkano::Bytes flat = ContentTokenizer::serialize(tokens);
  check(sameTokens(ContentTokenizer::tokenize(flat), tokens),
        "serialized tokens lex back to the same tokens");

  bool closedAtEnd = tokens.empty() || !mayRunToEnd(tokens.back());
  std::vector<PDFToken> arrays = ArrayBuilder::build(std::move(tokens));
  velkano::Bytes folded = ContentTokenizer::serialize(arrays);
  if (closedAtEnd) {
    check(ContentTokenizer::serialize(ArrayBuilder::build(ContentTokenizer::tokenize(folded))) ==
              folded,
          "serialized arrays fold back to the same text");
  }
  return 0;
}
