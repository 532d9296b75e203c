// ToUnicode maps of composite fonts cut down to the codes still shown. Fonts that share one
// ToUnicode stream are rewritten once, from the union of their codes.

#include <charconv>
#include <string>
#include <string_view>

#include "pdf/to_unicode_parser.h"
#include "precision/precision_font_optimizer.h"

namespace velkano {

namespace {

// The codespace range declares two-byte codes, which matches the four-digit codes toUnicodeCMap
// writes; the two must change together.
constexpr std::string_view kHeader =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";

// The two closing `end` lines balance the two `begin` operators that open kHeader.
constexpr std::string_view kTrailer =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// Upper-case hexadecimal, zero-padded to `width` digits.
void appendHex(Bytes& out, unsigned value, int width) {
  // A 32-bit value needs at most 8 hex digits, so the conversion cannot run out of room and its
  // error code is not looked at.
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  auto digits = static_cast<int>(result.ptr - buffer);
  // Pads only: 0x41 at width 4 gives 0041, while a value with more digits than width is written in
  // full.
  out.append(static_cast<std::size_t>(width > digits ? width - digits : 0), '0');
  for (char* p = buffer; p != result.ptr; ++p) {
    out.push_back(*p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p);
  }
}

// The scalars of UTF-8 text; ill-formed sequences become U+FFFD.
std::vector<char32_t> scalarsOf(std::string_view text) {
  std::vector<char32_t> scalars;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    char32_t scalar = length == 1   ? lead
                      : length == 2 ? (lead & 0x1F)
                      : length == 3 ? (lead & 0x0F)
                                    : (lead & 0x07);
    // The length check must come before the loop, which reads the continuation bytes without a
    // bound of its own.
    bool ok = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      scalar = (scalar << 6) | (c & 0x3F);
    }
    if (!ok || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      scalars.push_back(0xFFFD);
      // Skips one byte only, so valid text after a broken sequence survives: E2 82 41 gives
      // U+FFFD, U+FFFD and then A.
      ++i;
      continue;
    }
    scalars.push_back(scalar);
    i += length;
  }
  return scalars;
}

void appendUTF16Hex(Bytes& out, std::string_view text) {
  for (char32_t scalar : scalarsOf(text)) {
    if (scalar >= 0x10000) {
      // Scalars above U+FFFF become a surrogate pair: U+1F600 leaves v = 0xF600, written as D83D
      // DE00.
      char32_t v = scalar - 0x10000;
      appendHex(out, static_cast<unsigned>(0xD800 + (v >> 10)), 4);
      appendHex(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)), 4);
    } else {
      appendHex(out, static_cast<unsigned>(scalar), 4);
    }
  }
}

}  // namespace

// Writes one bfchar line per entry in ascending code order; code 3 with text A becomes <0003>
// <0041>. The entry count has to precede the block, so it is taken from the map's size.
Bytes PrecisionFontOptimizer::toUnicodeCMap(const std::map<int, std::string>& entries) {
  Bytes out(kHeader);
  char count[24];
  auto result = std::to_chars(count, count + sizeof count, entries.size());
  out.append(count, result.ptr);
  out += " beginbfchar\n";
  bool first = true;
  for (const auto& [code, text] : entries) {
    if (!first) {
      out += '\n';
    }
    first = false;
    out += '<';
    appendHex(out, static_cast<unsigned>(code), 4);
    out += "> <";
    appendUTF16Hex(out, text);
    out += '>';
  }
  out += "\nendbfchar\n";
  out += kTrailer;
  return out;
}

// Works in two passes. The first gathers the codes of all fonts per stream; rewriting font by font
// would drop codes that another font sharing the stream still shows.
void PrecisionFontOptimizer::rebuildToUnicode(QPDFDocument& doc, const UsageMap& usage) {
  struct SharedMap {
    ObjectHandle stream = 0;
    std::set<int> codes;
  };
  std::map<ObjectID, SharedMap> maps;
  for (const auto& [id, used] : usage) {
    if (!used.isType0) {
      continue;
    }
    OptHandle subtype = doc.get(used.font, "/Subtype");
    OptHandle stream = doc.get(used.font, "/ToUnicode");
    if (!subtype || doc.name(*subtype) != "/Type0" || !stream || !doc.isStream(*stream)) {
      continue;
    }
    SharedMap& shared = maps[doc.objectID(*stream)];
    shared.stream = *stream;
    shared.codes.insert(used.codes.begin(), used.codes.end());
  }
  for (const auto& [id, shared] : maps) {
    std::optional<Bytes> data = doc.streamData(shared.stream);
    // A stream that cannot be decoded is left as it is.
    if (!data) {
      continue;
    }
    ToUnicodeMap old = ToUnicodeParser::parse(*data);
    std::map<int, std::string> entries;
    for (int code : shared.codes) {
      // A code the old map does not cover stays out of the new one; no text is made up for it.
      if (auto it = old.find(code); it != old.end()) {
        entries.emplace(code, it->second);
      }
    }
    // The stream is replaced in place, so the fonts that refer to it need no change to their
    // dictionaries.
    doc.replaceStreamData(shared.stream, toUnicodeCMap(entries));
  }
}

}  // namespace velkano
