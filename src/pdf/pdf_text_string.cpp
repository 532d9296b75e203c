#include "pdf/pdf_text_string.h"

#include <cstdint>

#include "pdf/utf8.h"

namespace velkano {

namespace {

// PDFDocEncoding where it differs from ISO Latin-1: 0x18-0x1F and 0x80-0xA0 (0x9F is
// undefined). 0xAD, undefined too, is read as the soft hyphen producers mean by it.
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// UTF-16 after its byte-order mark. Strict: absent for an odd length or an unpaired
// surrogate; otherwise such a unit reads as U+FFFD and a last odd byte is left out.
std::optional<std::string> decodeUTF16(std::string_view bytes, bool bigEndian, bool strict) {
  if (strict && bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string out;
  auto unit = [&](std::size_t i) {
    auto hi = static_cast<std::uint8_t>(bytes[bigEndian ? i : i + 1]);
    auto lo = static_cast<std::uint8_t>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>((hi << 8) | lo);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (high || low) {
      if (strict) {
        return std::nullopt;
      }
      u = 0xFFFD;
    }
    Utf8::append(out, u);
  }
  return out;
}

std::optional<std::string> decodeText(std::string_view b, bool strict) {
  if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
    return decodeUTF16(b.substr(2), false, strict);
  }
  if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
    return decodeUTF16(b.substr(2), true, strict);
  }
  if (Utf8::isValid(b)) {
    return std::string(b);
  }
  std::string text;
  for (char c : b) {
    Utf8::append(text, pdfDocEncodingScalar(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

char32_t pdfDocEncodingScalar(unsigned char byte) {
  if (byte >= 0x18 && byte <= 0x1F) {
    return kLow[byte - 0x18];
  }
  if (byte >= 0x80 && byte <= 0xA0) {
    return kHigh[byte - 0x80];
  }
  return byte;
}

std::optional<std::string> decodePDFTextString(const std::optional<Bytes>& bytes) {
  if (!bytes || bytes->empty()) {
    return std::nullopt;
  }
  return decodeText(*bytes, true);
}

std::string readPDFTextString(std::string_view bytes) {
  return decodeText(bytes, false).value_or(std::string());
}

}  // namespace velkano
