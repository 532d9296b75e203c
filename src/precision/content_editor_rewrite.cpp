// Target matching and the rewrite of one text-showing operator.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pdf/text_search.h"
#include "precision/content_editor.h"

namespace velkano {

namespace {

bool isStringToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::string || t.kind == PDFToken::Kind::hex;
}

// The early return keeps whole numbers such as "100" from losing their zeros. With a point present
// the loop stops there at the latest: "-12.5000" becomes "-12.5", and "250.0000" becomes "250."
// and then "250".
std::string trimZeros(std::string text) {
  if (text.find('.') == std::string::npos) {
    return text;
  }
  while (text.back() == '0') {
    text.pop_back();
  }
  if (text.back() == '.') {
    text.pop_back();
  }
  return text;
}

// "<", two lower-case hexadecimal digits per byte (as ContentEditor::hexString), ">".
PDFToken hexToken(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string raw;
  raw.reserve(2 * bytes.size() + 2);
  raw += '<';
  for (char c : bytes) {
    // Without the unsigned cast, a byte of 0x80 or more could be negative where char is signed,
    // and the shift would then index before the table.
    auto b = static_cast<unsigned char>(c);
    raw += digits[b >> 4];
    raw += digits[b & 15];
  }
  raw += '>';
  return PDFToken::makeHex(std::move(raw), bytes);
}

}  // namespace

// Appends the Unicode scalars of UTF-8 text (invalid sequences as U+FFFD). Plain ASCII, by
// far the most common glyph text, is its own scalars and skips the conversion.
void ContentEditor::appendScalars(std::string_view text, std::vector<char32_t>& result) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : text) {
      result.push_back(static_cast<unsigned char>(c));
    }
    return;
  }
  std::u16string units = utf8ToUtf16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    // A surrogate pair is joined into one scalar: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The bound on i + 1 keeps a high surrogate at the very end from reading past the
    // units.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    result.push_back(u);
  }
}

// Flattens the glyph texts into one run of scalars, with a parallel list naming the glyph each
// scalar came from, so that a match found in text can be turned back into glyph indexes.
std::vector<ContentEditor::RunRange> ContentEditor::findTargetRuns(const std::vector<Glyph>& glyphs,
                                                                   std::string_view target) {
  std::vector<char32_t> run;
  std::vector<std::int64_t> owner;
  run.reserve(glyphs.size());
  owner.reserve(glyphs.size());
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    appendScalars(glyphs[g].unicode, run);
    // Pads the owners up to the run's new length: a ligature owns several scalars, while a glyph
    // without text adds none and so never begins or ends a match.
    owner.resize(run.size(), static_cast<std::int64_t>(g));
  }
  std::vector<char32_t> wanted;
  appendScalars(target, wanted);
  std::vector<RunRange> ranges;
  // An empty target has to stop here: it would match at index 0, read the owner before the first
  // and never advance.
  if (wanted.empty() || wanted.size() > run.size()) {
    return ranges;
  }
  std::size_t i = 0;
  while (i + wanted.size() <= run.size()) {
    if (std::equal(wanted.begin(), wanted.end(), run.begin() + static_cast<std::ptrdiff_t>(i))) {
      // A match that touches part of a ligature takes the whole glyph. Glyphs "o", "ffi", "ce"
      // have owners 0 1 1 1 2 2, so "fic" matches at scalar 2 and gives [1, 3). Two matches inside
      // one ligature give the same range twice.
      ranges.emplace_back(owner[i], owner[i + wanted.size() - 1] + 1);
      i += wanted.size();
    } else {
      ++i;
    }
  }
  return ranges;
}

std::vector<std::string> ContentEditor::hexString(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<std::string> result;
  result.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    result.push_back({digits[b >> 4], digits[b & 15]});
  }
  return result;
}

std::string ContentEditor::displacementText(double advance) {
  double rounded = std::round(advance * 10000) / 10000;
  // TJ subtracts its numbers from the text position, so a forward advance is written as a negative
  // number.
  double value = -rounded;
  if (!std::isfinite(value)) {
    return "0";
  }
  // Advances that round to nothing keep their sign: 0.00001 gives "-0" and -0.00001 gives "0".
  if (value == 0) {
    return std::signbit(value) ? "-0" : "0";
  }
  std::array<char, 400> buffer{};
  // Six significant digits like "%g"; the decimal exponent decides the fixed precision.
  auto sci = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                           std::chars_format::scientific, 5);
  // to_chars writes no terminator, so the text is cut at the end pointer it returns before atoi
  // reads the exponent.
  std::string scientific(buffer.data(), sci.ptr);
  int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  // Values of a million and more would be written in exponent form by "%g", which is no
  // PDF number: they keep a plain decimal form with four decimals at most.
  int precision = exponent < 6 ? 5 - exponent : 4;
  auto fixed = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                             std::chars_format::fixed, precision);
  return trimZeros(std::string(buffer.data(), fixed.ptr));
}

// Works in two passes: the first decodes the strings and numbers their glyphs on from `base`, the
// second copies or splits each item. `removal` must count glyphs the same way, or the wrong ones
// go. Horizontal scaling is not needed, since it stretches glyph advances, spacing and TJ numbers
// alike and cancels out.
PDFToken ContentEditor::rewriteShow(const std::vector<PDFToken>& items,
                                    const FontDecoder& decoder,
                                    const RemovalSet& removal,
                                    std::int64_t base,
                                    double fontSize,
                                    double tc,
                                    double tw,
                                    double /*tz*/) {
  // Each item with its glyphs (readable strings) and the index of its first glyph; the
  // items are copied once, into the result.
  struct Piece {
    const PDFToken* item;
    std::optional<std::vector<Glyph>> glyphs;
    std::int64_t offset;
  };
  std::vector<Piece> decoded;
  decoded.reserve(items.size());
  std::int64_t offset = base;
  for (const PDFToken& item : items) {
    Piece d{&item, std::nullopt, offset};
    // Only strings with readable bytes take up glyph indexes; numbers and other items leave the
    // offset alone and pass through as they are.
    if (isStringToken(item) && item.bytes()) {
      d.glyphs = decoder.decode(*item.bytes());
      offset += static_cast<std::int64_t>(d.glyphs->size());
    }
    decoded.push_back(std::move(d));
  }
  // A font size of zero would divide by zero where the spacing is converted below.
  double fs = fontSize == 0 ? 12 : fontSize;
  std::vector<PDFToken> result;
  result.reserve(items.size() + 2);
  for (const Piece& d : decoded) {
    if (!d.glyphs) {
      result.push_back(*d.item);
      continue;
    }
    const std::vector<Glyph>& glyphs = *d.glyphs;
    auto removed = [&](std::size_t k) {
      return removal.count(d.offset + static_cast<std::int64_t>(k)) > 0;
    };
    bool touched = false;
    for (std::size_t k = 0; k < glyphs.size() && !touched; ++k) {
      touched = removed(k);
    }
    // A string that loses nothing keeps its original token, so its written form does not change.
    if (!touched) {
      result.push_back(*d.item);
      continue;
    }
    Bytes kept;
    std::size_t k = 0;
    while (k < glyphs.size()) {
      if (!removed(k)) {
        // The original code bytes are carried over rather than re-encoded from text, so codes of
        // any length survive.
        kept += glyphs[k].codeBytes;
        ++k;
        continue;
      }
      // The glyphs kept so far must be written before the displacement, because array items take
      // effect in order.
      if (!kept.empty()) {
        result.push_back(hexToken(kept));
        kept.clear();
      }
      double width = 0;
      double count = 0;
      double spaces = 0;
      for (; k < glyphs.size() && removed(k); ++k) {
        width += static_cast<double>(glyphs[k].width) + glyphs[k].widthFraction;
        count += 1;
        // Word spacing applies to the single-byte code 32, so composite fonts get none here.
        if (glyphs[k].code == 32 && !decoder.isType0()) {
          spaces += 1;
        }
      }
      // Character and word spacing are in text space units, and 1000 / fs turns them into the
      // thousandths TJ counts in. Two glyphs of widths 500 and 250, one a space, with tc 0.5, tw 1
      // and size 10 give 750 + (1 + 1) * 100 = 950, written "-950".
      double advance = width + (count * tc + spaces * tw) * 1000 / fs;
      if (advance != 0) {
        std::string text = displacementText(advance);
        double number = 0;
        // The value is read back from the rounded text, so the token's number and its written form
        // agree.
        std::from_chars(text.data(), text.data() + text.size(), number);
        result.push_back(PDFToken::makeNumber(text, number));
      }
    }
    if (!kept.empty()) {
      result.push_back(hexToken(kept));
    }
  }
  return PDFToken::makeArray(std::move(result));
}

}  // namespace velkano
