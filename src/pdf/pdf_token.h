#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// One lexed content-stream token. `raw` keeps the exact source bytes, so a token nobody
// touches is written back byte for byte. Texts (names, operators) hold the raw bytes, one
// byte per character (ISO Latin-1), and are compared bytewise.
struct PDFToken {
  // `inlineImageData` is the data of an inline image between "ID" and "EI", kept as one raw
  // token so it is written back unchanged.
  enum class Kind : std::uint8_t {
    number,
    name,
    string,
    hex,
    array,
    op,
    dictOpen,
    dictClose,
    punct,
    inlineImageData,
  };

  // Cases in order: number, text, bytes, items, none.
  using Value = std::variant<double, std::string, Bytes, std::vector<PDFToken>, std::monostate>;
  enum ValueCase : std::size_t { numberCase = 0, textCase, bytesCase, itemsCase, noneCase };

  Kind kind = Kind::op;
  Bytes raw;
  Value value{std::in_place_index<noneCase>};

  PDFToken() = default;
  PDFToken(Kind k, Bytes r, Value v) : kind(k), raw(std::move(r)), value(std::move(v)) {}
  // Built in place: the raw bytes copied from `r`, the value made from `args` as case I.
  template <std::size_t I, class... Args>
  PDFToken(Kind k, std::string_view r, std::in_place_index_t<I> which, Args&&... args)
      : kind(k), raw(r), value(which, std::forward<Args>(args)...) {}
  PDFToken(const PDFToken&) = default;
  PDFToken(PDFToken&&) noexcept = default;
  PDFToken& operator=(const PDFToken&) = default;
  PDFToken& operator=(PDFToken&&) noexcept = default;
  // Nested arrays are taken apart with a work list, never by recursion.
  ~PDFToken() {
    if (value.index() == itemsCase) {
      releaseItems();
    }
  }

  // The payload when `value` is of that case, else absent (nullptr).
  const std::string* text() const { return std::get_if<textCase>(&value); }
  const Bytes* bytes() const { return std::get_if<bytesCase>(&value); }
  const std::vector<PDFToken>* items() const { return std::get_if<itemsCase>(&value); }
  std::optional<double> number() const;

  // True for an `op` token whose text is `op`; for a `name` token whose text is `name`.
  bool isOperator(std::string_view op) const;
  bool isName(std::string_view name) const;
  bool isPunct(char c) const;

  // The bytes written for the token: `raw`, or "[ " + items joined by " " + " ]" for an
  // array (nested arrays alike, without recursion).
  Bytes serialized() const;
  void appendSerialized(Bytes& out) const;

  // The key a name operand is looked up with in a resource dictionary: "/" + the text with
  // "#xx" escapes decoded (qpdf stores keys decoded). Absent for tokens that are not names.
  std::optional<std::string> lookupKey() const;
  // Decodes "#xx" escapes ("#" and two hexadecimal digits); other bytes stay as they are.
  static std::string decodeNameEscapes(std::string_view text);

  static PDFToken makeNumber(Bytes raw, double value);
  static PDFToken makeName(Bytes raw, std::string text);
  static PDFToken makeString(Bytes raw, Bytes decoded);
  static PDFToken makeHex(Bytes raw, Bytes decoded);
  static PDFToken makeOperator(Bytes raw);
  static PDFToken makePunct(char byte);
  static PDFToken makeArray(std::vector<PDFToken> items);
  static PDFToken makeInlineImageData(Bytes raw);

 private:
  void releaseItems();
};

}  // namespace velkano
