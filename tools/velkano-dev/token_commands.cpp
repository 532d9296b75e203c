// velkano-dev commands over content-stream tokens and fonts: tokens, fonts.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "dev_command.h"
#include "pdf/content_tokenizer.h"
#include "pdf/font_decoder.h"
#include "pdf/qpdf_document.h"

namespace velkano::dev {

namespace {

void out(const std::string& text) {
  // Writes by length and not up to a terminator, because serialized content streams may hold zero
  // bytes.
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// The switch has no default, so a compiler can warn when a new kind is missing here; the final "?"
// answers a value outside the enumeration.
const char* kindName(PDFToken::Kind kind) {
  switch (kind) {
    case PDFToken::Kind::number:
      return "number";
    case PDFToken::Kind::name:
      return "name";
    case PDFToken::Kind::string:
      return "string";
    case PDFToken::Kind::hex:
      return "hex";
    case PDFToken::Kind::array:
      return "array";
    case PDFToken::Kind::op:
      return "op";
    case PDFToken::Kind::dictOpen:
      return "dictOpen";
    case PDFToken::Kind::dictClose:
      return "dictClose";
    case PDFToken::Kind::punct:
      return "punct";
    case PDFToken::Kind::inlineImageData:
      return "inlineImageData";
  }
  return "?";
}

// Control bytes and bytes from 0x80 up are shown as \xNN so each token stays on one line.
std::string printable(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative, failing the range
    // test and indexing the hex digits out of bounds.
    auto b = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a literal \x in the data cannot be mistaken for an
    // escape: a line feed becomes \x0A and a backslash \x5C.
    if (b < 0x20 || b >= 0x7F || b == '\\') {
      text += "\\x";
      text += hex[b >> 4];
      text += hex[b & 15];
    } else {
      text += c;
    }
  }
  return text;
}

int runTokens(const std::vector<std::string>& args) {
  bool fold = false;
  bool serialize = false;
  for (const auto& a : args) {
    if (a == "--fold") {
      fold = true;
    } else if (a == "--serialize") {
      serialize = true;
    } else {
      return fail("unknown option: " + a);
    }
  }
  // The stream buffer iterators keep whitespace, which formatted reading would skip. The extra
  // parentheses round the first argument stop the line from being parsed as a function
  // declaration.
  std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::vector<PDFToken> tokens = ContentTokenizer::tokenize(data);
  // Folding comes before the output is chosen, so --fold and --serialize together print the folded
  // tokens written back as a stream.
  if (fold) {
    tokens = ArrayBuilder::build(std::move(tokens));
  }
  if (serialize) {
    // The bytes go out unescaped and without an added newline, so the output can be fed back in or
    // compared with the input.
    out(ContentTokenizer::serialize(tokens));
    return 0;
  }
  for (const auto& t : tokens) {
    out(std::string(kindName(t.kind)) + " " + printable(t.serialized()) + "\n");
  }
  return 0;
}

int runFonts(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return fail("usage: fonts FILE PAGE");
  }
  std::int64_t index = -1;
  const std::string& p = args[1];
  auto [end, error] = std::from_chars(p.data(), p.data() + p.size(), index);
  // The whole argument must be the number: "3x" stops early and is refused, an overflow sets
  // error, and "-1" parses but fails the range test.
  if (error != std::errc() || end != p.data() + p.size() || index < 0) {
    return fail("bad page number: " + p);
  }
  QPDFDocument doc(args[0]);
  OptHandle page = doc.page(index);
  if (!page) {
    return fail("no such page: " + p);
  }
  OptHandle resources = doc.get(*page, "/Resources");
  OptHandle fonts = resources ? doc.get(*resources, "/Font") : std::nullopt;
  if (!fonts) {
    // A page without fonts of its own is no failure: nothing is printed and the exit code is 0.
    return 0;
  }
  for (const auto& key : doc.keys(*fonts)) {
    OptHandle font = doc.get(*fonts, key);
    // An entry that does not resolve is left out, and the listing goes on with the next name.
    if (!font) {
      continue;
    }
    FontDecoder d(*font, doc);
    // The dash keeps the field from being blank, so each line has the same columns.
    std::string encoding = d.encodingName().empty() ? "-" : d.encodingName();
    out(printable(key) + " subtype=" + printable(d.subtype()) + " base=" + printable(d.base()) +
        " reliable=" + (d.reliable() ? "yes" : "no") + " encoding=" + printable(encoding) +
        " embedded=" + (d.embedded() ? "yes" : "no") + "\n");
  }
  return 0;
}

}  // namespace

const DevCommand tokens{"tokens", "[--fold] [--serialize]",
                        "content-stream tokens of stdin, one a line (kind and bytes)", runTokens};
const DevCommand fonts{"fonts", "FILE PAGE",
                       "fonts of a 0-based page's own /Resources: subtype, base, reliable, "
                       "encoding, embedded",
                       runFonts};

}  // namespace velkano::dev
