/*
 * Builds content-stream tokens, answers typed questions about them and turns them back into bytes.
 * Each factory pairs a kind with one payload case, and the text queries test both, so a token
 * whose kind and payload disagree gives false or nothing. Arrays are written from their items and
 * other kinds from their raw bytes. Arrays may nest deeply, so tearing them down and writing them
 * both use a heap list instead of the call stack.
 */
#include "pdf/pdf_token.h"

#include <algorithm>
#include <utility>
#include "platform/hex.h"

namespace velkano {

namespace {}  // namespace

void PDFToken::releaseItems() {
  auto* nested = std::get_if<itemsCase>(&value);
  if (nested == nullptr || nested->empty()) {
    return;
  }
  // Items that hold no items of their own are taken apart by their own destructors, one
  // level down and no further.
  if (std::none_of(nested->begin(), nested->end(), [](const PDFToken& item) {
        const std::vector<PDFToken>* sub = item.items();
        return sub != nullptr && !sub->empty();
      })) {
    return;
  }
  // Move every nested item onto a flat work list so each destructor below is shallow.
  std::vector<PDFToken> work = std::move(*nested);
  nested->clear();
  while (!work.empty()) {
    PDFToken last = std::move(work.back());
    work.pop_back();
    if (auto* sub = std::get_if<itemsCase>(&last.value)) {
      for (auto& item : *sub) {
        work.push_back(std::move(item));
      }
      // The moved-from children are still elements here. Dropping them leaves `last` with an empty
      // list, so its destructor returns at the first test in this method.
      sub->clear();
    }
  }
}

std::optional<double> PDFToken::number() const {
  if (const double* n = std::get_if<numberCase>(&value)) {
    return *n;
  }
  return std::nullopt;
}

bool PDFToken::isOperator(std::string_view op) const {
  const std::string* t = text();
  return kind == Kind::op && t != nullptr && *t == op;
}

// Compares the undecoded text: a name written A#42 does not match "AB" here, though lookupKey
// turns it into "/AB".
bool PDFToken::isName(std::string_view name) const {
  const std::string* t = text();
  return kind == Kind::name && t != nullptr && *t == name;
}

bool PDFToken::isPunct(char c) const {
  const std::string* t = text();
  return kind == Kind::punct && t != nullptr && t->size() == 1 && (*t)[0] == c;
}

Bytes PDFToken::serialized() const {
  Bytes out;
  appendSerialized(out);
  return out;
}

void PDFToken::appendSerialized(Bytes& out) const {
  if (kind != Kind::array) {
    out += raw;
    return;
  }
  struct Frame {
    const std::vector<PDFToken>* items;
    std::size_t next;
  };
  // Stands in for an array token without an items payload, which is then written like an empty
  // array. It is static so that frames can point at it.
  static const std::vector<PDFToken> kEmpty;
  const std::vector<PDFToken>* top = items();
  std::vector<Frame> stack{{top != nullptr ? top : &kEmpty, 0}};
  out += "[ ";
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.items->size()) {
      out += " ]";
      stack.pop_back();
      continue;
    }
    if (frame.next > 0) {
      out += ' ';
    }
    // The index moves on before a nested array is pushed, because push_back may reallocate the
    // stack and leave `frame` dangling. The parent later resumes after that array: 1 and [2 3]
    // come out as "[ 1 [ 2 3 ] ]".
    const PDFToken& item = (*frame.items)[frame.next++];
    if (item.kind != Kind::array) {
      out += item.raw;
      continue;
    }
    const std::vector<PDFToken>* sub = item.items();
    out += "[ ";
    stack.push_back({sub != nullptr ? sub : &kEmpty, 0});
  }
}

std::optional<std::string> PDFToken::lookupKey() const {
  const std::string* t = text();
  if (kind != Kind::name || t == nullptr) {
    return std::nullopt;
  }
  return "/" + decodeNameEscapes(*t);
}

std::string PDFToken::decodeNameEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "#4" is copied as it stands. In "A#42"
    // the digits 4 and 2 give 66, the byte for B.
    if (text[i] == '#' && i + 2 < text.size()) {
      int high = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
      int low = hexDigitValue(static_cast<unsigned char>(text[i + 2]));
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Skips the digits while the loop steps past the "#". Decoded bytes are not scanned again,
        // so "#2341" becomes "#41".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

PDFToken PDFToken::makeNumber(Bytes raw, double v) {
  return PDFToken(Kind::number, std::move(raw), Value{std::in_place_index<numberCase>, v});
}

PDFToken PDFToken::makeName(Bytes raw, std::string text) {
  return PDFToken(Kind::name, std::move(raw),
                  Value{std::in_place_index<textCase>, std::move(text)});
}

PDFToken PDFToken::makeString(Bytes raw, Bytes decoded) {
  return PDFToken(Kind::string, std::move(raw),
                  Value{std::in_place_index<bytesCase>, std::move(decoded)});
}

PDFToken PDFToken::makeHex(Bytes raw, Bytes decoded) {
  return PDFToken(Kind::hex, std::move(raw),
                  Value{std::in_place_index<bytesCase>, std::move(decoded)});
}

PDFToken PDFToken::makeOperator(Bytes raw) {
  // One byte is one character (ISO Latin-1), so the text is the raw bytes themselves.
  std::string text = raw;
  return PDFToken(Kind::op, std::move(raw), Value{std::in_place_index<textCase>, std::move(text)});
}

PDFToken PDFToken::makePunct(char byte) {
  return PDFToken(Kind::punct, Bytes(1, byte),
                  Value{std::in_place_index<textCase>, std::string(1, byte)});
}

PDFToken PDFToken::makeArray(std::vector<PDFToken> items) {
  // An array has no raw bytes of its own, so its written form comes from serialized(), not from
  // `raw`.
  return PDFToken(Kind::array, Bytes(), Value{std::in_place_index<itemsCase>, std::move(items)});
}

PDFToken PDFToken::makeInlineImageData(Bytes raw) {
  // Copied first, since `raw` itself is moved into the token.
  Bytes data = raw;
  return PDFToken(Kind::inlineImageData, std::move(raw),
                  Value{std::in_place_index<bytesCase>, std::move(data)});
}

}  // namespace velkano
