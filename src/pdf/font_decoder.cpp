/*
 * Reads a PDF font dictionary into lookup tables and turns the bytes of a shown string into glyphs
 * with text and width. The constructor fills the tables in a fixed order, since the standard-font
 * choice needs the widths, the table of one-byte codes needs the encoding, widths and standard
 * font, and the space width needs that table. After that, decode reads the tables without touching
 * the document. Unusable entries in the font are skipped or replaced by defaults, so a damaged
 * dictionary still gives a decoder.
 */
#include "pdf/font_decoder.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "pdf/code_page_1252.h"
#include "pdf/free_code_set.h"
#include "pdf/glyph_names.h"
#include "pdf/standard_encodings.h"

namespace velkano {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::int64_t kLastType0Code = 0xFFFF;
constexpr std::int64_t kLastSimpleCode = 0xFF;

std::string utf8(char32_t scalar) {
  std::string out;
  appendUTF8(out, scalar);
  return out;
}

// Codes below 0x80 are their own scalar. From 0x80 to 0xFF the code page table decides, and its
// answer 0 is taken as "no character" and becomes U+FFFD.
std::string cp1252(std::int64_t code) {
  if (code < 0x80 || code > 0xFF) {
    return utf8(static_cast<char32_t>(code));
  }
  char32_t u = CodePage1252::scalar(static_cast<std::uint8_t>(code));
  return utf8(u != 0 ? u : kReplacement);
}

// A number truncated toward zero, absent when not finite or outside signed 64 bits.
std::optional<std::int64_t> truncated(std::optional<double> value) {
  // Converting a double outside the target range is undefined behaviour in C++. The bound sits a
  // little inside 2^63 (about 9.223e18), so a value that passes can also be negated without
  // overflow.
  if (!value || !std::isfinite(*value) || *value >= 9.2e18 || *value <= -9.2e18) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> numberAt(const QPDFDocument& doc, ObjectHandle array, std::int64_t i) {
  OptHandle item = doc.arrayItem(array, i);
  if (!item || !doc.isNumber(*item)) {
    return std::nullopt;
  }
  return truncated(doc.number(*item));
}

// What truncating the number at `i` drops (0 for an integer or anything unreadable).
double fractionAt(const QPDFDocument& doc, ObjectHandle array, std::int64_t i) {
  OptHandle item = doc.arrayItem(array, i);
  if (!item || !doc.isNumber(*item)) {
    return 0;
  }
  const std::optional<double> value = doc.number(*item);
  const std::optional<std::int64_t> whole = truncated(value);
  // The sign is kept: -20.5 truncates to -20 and leaves -0.5, so whole plus fraction gives the
  // written number again.
  return whole ? *value - static_cast<double>(*whole) : 0;
}

std::string nameOf(const QPDFDocument& doc, OptHandle h) {
  if (!h) {
    return {};
  }
  return doc.name(*h).value_or("");
}

// The first scalar of UTF-8 text (texts made here are well formed).
std::optional<char32_t> firstScalar(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  auto b0 = static_cast<unsigned char>(text[0]);
  // The lead byte tells how many continuation bytes follow: below 0xE0 one, below 0xF0 two,
  // otherwise three.
  int extra = b0 < 0x80 ? 0 : b0 < 0xE0 ? 1 : b0 < 0xF0 ? 2 : 3;
  if (text.size() < static_cast<std::size_t>(extra) + 1) {
    return std::nullopt;
  }
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F,
  // leaving 2; the loop then makes 2 * 64 + 2 = 130 and 130 * 64 + 0x2C = 8364, which is U+20AC.
  char32_t scalar = extra == 0 ? b0 : b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    scalar = (scalar << 6) | (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) & 0x3F);
  }
  return scalar;
}

// Width runs of a /W array, in array order; codes outside 0..0xFFFF are left out (a Type0
// code is two bytes), and later runs win.
struct WidthRun {
  // Both ends are inclusive, so a run for one code has `first` equal to `last`.
  std::int64_t first;
  std::int64_t last;
  std::int64_t width;
  double fraction;  // what truncating the written width dropped
};

// Clips a run to the two-byte codes: -5 to 10 becomes 0 to 10, and a run wholly outside is
// dropped. widthsOf depends on this, as it converts both ends to unsigned 32-bit numbers and uses
// a code set that ends at 0xFFFF.
void addRun(std::vector<WidthRun>& runs,
            std::int64_t first,
            std::int64_t last,
            std::int64_t w,
            double fraction) {
  if (last < 0 || first > kLastType0Code) {
    return;
  }
  runs.push_back(
      {first < 0 ? 0 : first, last > kLastType0Code ? kLastType0Code : last, w, fraction});
}

// Handles the two forms a /W array mixes: a first code followed by an array of widths, and a first
// code, last code and one shared width. [10 [500 600] 20 22 700] gives 500 for code 10, 600 for 11
// and 700 for 20 to 22. When an item does not fit either form, reading moves on by a single item
// and tries again from there.
std::vector<WidthRun> readW(const QPDFDocument& doc, ObjectHandle w) {
  std::vector<WidthRun> runs;
  std::int64_t count = doc.arrayCount(w);
  std::int64_t i = 0;
  while (i < count) {
    std::optional<std::int64_t> first = numberAt(doc, w, i);
    if (!first) {
      i += 1;
      continue;
    }
    OptHandle next = doc.arrayItem(w, i + 1);
    if (next && doc.isArray(*next)) {
      std::int64_t n = doc.arrayCount(*next);
      for (std::int64_t j = 0; j < n; ++j) {
        std::optional<std::int64_t> width = numberAt(doc, *next, j);
        // `first` is compared on its own before the sum is formed, so a huge first code cannot
        // overflow the addition.
        if (width && *first <= kLastType0Code && *first + j <= kLastType0Code) {
          addRun(runs, *first + j, *first + j, *width, fractionAt(doc, *next, j));
        }
      }
      i += 2;
      continue;
    }
    // The range form needs two more items after the first code.
    if (count - i - 1 < 2) {
      i += 1;
      continue;
    }
    std::optional<std::int64_t> last = numberAt(doc, w, i + 1);
    std::optional<std::int64_t> width = numberAt(doc, w, i + 2);
    if (!last || !width) {
      i += 1;
      continue;
    }
    // With last >= first the unsigned difference is exact.
    if (*last >= *first &&
        static_cast<std::uint64_t>(*last) - static_cast<std::uint64_t>(*first) <= 65535) {
      addRun(runs, *first, *last, *width, fractionAt(doc, w, i + 2));
    }
    // A reversed range, or one whose ends lie more than 65535 apart, adds no run, yet its three
    // items are still consumed so that the next entry is read from its proper start.
    i += 3;
  }
  return runs;
}

// Applies the runs so that later ones win, each code written once; the fractions of the
// widths that have one go into `fractions`.
std::map<std::int64_t, std::int64_t> widthsOf(const std::vector<WidthRun>& runs,
                                              std::map<std::int64_t, double>& fractions) {
  // Going backwards and taking each code when it is written lets the last run win without
  // overwriting. With 0 to 10 at 500 followed by 5 to 5 at 600, code 5 is written first as 600,
  // then 0 to 4 and 6 to 10 get 500. Overlapping runs therefore cost few repeated steps, and no
  // fraction from an overridden run is left beside another run's width.
  std::map<std::int64_t, std::int64_t> widths;
  FreeCodeSet free(static_cast<std::uint32_t>(kLastType0Code));
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    auto last = static_cast<std::uint32_t>(it->last);
    for (std::uint32_t c = free.find(static_cast<std::uint32_t>(it->first)); c <= last;
         c = free.find(c + 1)) {
      widths[c] = it->width;
      if (it->fraction != 0) {
        fractions[c] = it->fraction;
      }
      free.take(c);
    }
  }
  return widths;
}

// A Type 3 font's glyph-space width in thousandths of an em: w * FontMatrix.a * 1000.
std::optional<std::int64_t> scaledType3Width(std::int64_t width, double matrixA) {
  // A width of 50 with a matrix value of 0.01 gives 500. The product is rounded before truncated()
  // sees it, so a result such as 499.9999 does not drop to 499.
  double scaled = std::round(static_cast<double>(width) * matrixA * 1000.0);
  return truncated(scaled);
}

}  // namespace

FontDecoder::FontDecoder(ObjectHandle font, const QPDFDocument& doc, ToUnicodeReading reading)
    : objectID_(doc.objectID(font)) {
  if (!doc.isDictionary(font)) {
    return;
  }
  subtype_ = nameOf(doc, doc.get(font, "/Subtype"));
  base_ = nameOf(doc, doc.get(font, "/BaseFont"));
  isType0_ = subtype_ == "/Type0";
  isType3_ = subtype_ == "/Type3";
  readToUnicode(font, doc, reading);
  // This is the starting value for a simple font; readType0 replaces it with 1000 or the font's
  // /DW. "Courier" is matched anywhere in the name, so subset prefixes and style suffixes do not
  // matter.
  defaultWidth_ = base_.find("Courier") != std::string::npos ? 600 : 500;
  OptHandle descriptor;
  if (isType0_) {
    // The descriptor of a Type0 font hangs on its descendant, so readType0 hands it back through
    // the last argument; a simple font carries it directly.
    readType0(font, doc, descriptor);
  } else {
    readSimple(font, doc);
    descriptor = doc.get(font, "/FontDescriptor");
  }
  readDescriptor(descriptor, doc);
  chooseStandardFont();
  decideReliable();
  if (!isType0_) {
    // Every one-byte code read once, so that decoding a string is table lookups.
    simpleGlyphs_.reserve(kLastSimpleCode + 1);
    for (std::int64_t code = 0; code <= kLastSimpleCode; ++code) {
      simpleGlyphs_.push_back(simpleGlyph(code));
    }
  }
  findSpaceWidth();
}

// Stops at the first match and stores the truncated width without its fraction: a space 277.8 wide
// is kept as 277.
void FontDecoder::findSpaceWidth() {
  // The code the font's ToUnicode map gives the space first, as a text reader looks it up;
  // then code 32, then any code whose text is a space.
  for (const auto& [code, text] : tounicode_) {
    if (text != " ") {
      continue;
    }
    if (!isType0_ && code >= 0 && static_cast<std::size_t>(code) < simpleGlyphs_.size()) {
      spaceWidth_ = simpleGlyphs_[static_cast<std::size_t>(code)].width;
      return;
    }
    if (isType0_ && code >= 0 && code <= 0xFFFF) {
      // The code is split into its two big-endian bytes and sent through decode, so the space gets
      // its width by the same /W and /DW lookup as shown text.
      const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      const std::vector<Glyph> glyphs = decode(std::string_view(bytes, 2));
      if (glyphs.size() == 1) {
        spaceWidth_ = glyphs.front().width;
        return;
      }
    }
  }
  // Without a ToUnicode entry for the space, a two-byte code has no text here that could identify
  // it, so the width stays absent.
  if (isType0_) {
    return;
  }
  constexpr std::size_t kSpace = 32;
  if (kSpace < simpleGlyphs_.size() && simpleGlyphs_[kSpace].unicode == " ") {
    spaceWidth_ = simpleGlyphs_[kSpace].width;
    return;
  }
  for (const SimpleGlyph& glyph : simpleGlyphs_) {
    if (glyph.unicode == " ") {
      spaceWidth_ = glyph.width;
      return;
    }
  }
}

// The width comes from /Widths if the code has one there, then from the standard font by the
// code's text, then from the default. The text has to be found first because the standard metrics
// are looked up by Unicode scalar, not by code.
FontDecoder::SimpleGlyph FontDecoder::simpleGlyph(std::int64_t code) const {
  std::string unicode = simpleUnicode(code);
  std::int64_t width = defaultWidth_;
  double fraction = 0;
  if (auto it = widths_.find(code); it != widths_.end()) {
    width = it->second;
    if (auto exact = widthFractions_.find(code); exact != widthFractions_.end()) {
      fraction = exact->second;
    }
  } else if (auto standard = standardWidth(unicode)) {
    width = *standard;
  }
  return {std::move(unicode), width, fraction};
}

void FontDecoder::readToUnicode(ObjectHandle font,
                                const QPDFDocument& doc,
                                ToUnicodeReading reading) {
  OptHandle stream = doc.get(font, "/ToUnicode");
  if (!stream || !doc.isStream(*stream)) {
    return;
  }
  if (std::optional<Bytes> data = doc.streamData(*stream)) {
    tounicode_ = ToUnicodeParser::parse(*data, reading);
    // Says that the stream's data could be read, not that the map holds any entry.
    hasToUnicode_ = true;
  }
}

void FontDecoder::readType0(ObjectHandle font, const QPDFDocument& doc, OptHandle& descriptor) {
  defaultWidth_ = 1000;
  // Returns true once /DW is a number, even one out of range that falls back to 1000; the Type0
  // dictionary is then not consulted. A /DW of 555.6 is stored as 555 and a fraction of 0.6.
  auto readDefaultWidth = [&](ObjectHandle dict) {
    OptHandle dw = doc.get(dict, "/DW");
    if (dw && doc.isNumber(*dw)) {
      const std::optional<double> value = doc.number(*dw);
      const std::optional<std::int64_t> whole = truncated(value);
      defaultWidth_ = whole.value_or(1000);
      defaultWidthFraction_ = whole ? *value - static_cast<double>(*whole) : 0;
      return true;
    }
    return false;
  };
  OptHandle descendants = doc.get(font, "/DescendantFonts");
  OptHandle first;
  if (descendants && doc.isArray(*descendants) && doc.arrayCount(*descendants) >= 1) {
    first = doc.arrayItem(*descendants, 0);
  }
  // /DW belongs to the CIDFont; a /DW on the Type0 dictionary itself is honoured when the
  // descendant has none.
  if (!(first && readDefaultWidth(*first))) {
    readDefaultWidth(font);
  }
  if (!first) {
    return;
  }
  descriptor = doc.get(*first, "/FontDescriptor");
  OptHandle w = doc.get(*first, "/W");
  if (w && doc.isArray(*w)) {
    widths_ = widthsOf(readW(doc, *w), widthFractions_);
  }
}

void FontDecoder::readSimple(ObjectHandle font, const QPDFDocument& doc) {
  OptHandle encoding = doc.get(font, "/Encoding");
  if (encoding && doc.isName(*encoding)) {
    encodingName_ = nameOf(doc, encoding);
  } else if (encoding && doc.isDictionary(*encoding)) {
    OptHandle baseEncoding = doc.get(*encoding, "/BaseEncoding");
    if (baseEncoding && doc.isName(*baseEncoding)) {
      encodingName_ = nameOf(doc, baseEncoding);
    }
    OptHandle diffs = doc.get(*encoding, "/Differences");
    if (diffs && doc.isArray(*diffs)) {
      // Absent until the first number, so names placed before it are ignored. [65 /A /B 97 /alpha]
      // gives 65 to A, 66 to B and 97 to alpha.
      std::optional<std::int64_t> current;
      std::int64_t count = doc.arrayCount(*diffs);
      for (std::int64_t i = 0; i < count; ++i) {
        OptHandle item = doc.arrayItem(*diffs, i);
        if (!item) {
          continue;
        }
        if (doc.isNumber(*item)) {
          current = truncated(doc.number(*item));
        } else if (doc.isName(*item) && current) {
          // Only one-byte codes can ever be shown by a simple font.
          if (*current >= 0 && *current <= kLastSimpleCode) {
            // Names arrive with their leading slash, which is removed because the glyph name
            // lookup in simpleUnicode works on the bare name.
            differences_[*current] = nameOf(doc, item).substr(1);
          }
          // Counting also runs through codes that are not stored: after -1, the second name lands
          // on code 0. Past 255 it ends, which keeps the addition from overflowing, and names are
          // ignored until another number sets a new code.
          current = *current < kLastSimpleCode + 1 ? std::optional(*current + 1) : std::nullopt;
        }
      }
    }
  }
  OptHandle widths = doc.get(font, "/Widths");
  OptHandle firstChar = doc.get(font, "/FirstChar");
  if (!widths || !doc.isArray(*widths) || !firstChar || !doc.isNumber(*firstChar)) {
    return;
  }
  std::optional<std::int64_t> first = truncated(doc.number(*firstChar));
  // Set before the return below, so the doubt is recorded even when no widths are read. A negative
  // first code is in doubt too, but its array is still used.
  widthsInDoubt_ = !first || *first < 0 || *first > kLastSimpleCode;
  if (!first || *first > kLastSimpleCode) {
    return;
  }
  // 0.001 is the scale at which a glyph-space unit equals a thousandth of an em, so a Type 3 font
  // without a readable matrix keeps its widths unscaled.
  double matrixA = 0.001;
  if (isType3_) {
    OptHandle matrix = doc.get(font, "/FontMatrix");
    OptHandle a = matrix && doc.isArray(*matrix) ? doc.arrayItem(*matrix, 0) : std::nullopt;
    if (a && doc.isNumber(*a)) {
      matrixA = doc.number(*a).value_or(0.001);
    }
  }
  std::int64_t count = doc.arrayCount(*widths);
  // Skips the entries that belong to negative codes: with a first code of -3, entry 3 is the width
  // of code 0.
  std::int64_t startJ = *first < 0 ? -*first : 0;
  for (std::int64_t j = startJ; j < count && *first + j <= kLastSimpleCode; ++j) {
    std::optional<std::int64_t> w = numberAt(doc, *widths, j);
    if (w && isType3_) {
      w = scaledType3Width(*w, matrixA);
    }
    if (w) {
      widths_[*first + j] = *w;
      // A Type 3 width has just been scaled and rounded, so the fraction of the raw number no
      // longer belongs to it.
      if (const double fraction = isType3_ ? 0 : fractionAt(doc, *widths, j); fraction != 0) {
        widthFractions_[*first + j] = fraction;
      }
    }
  }
}

void FontDecoder::readDescriptor(OptHandle descriptor, const QPDFDocument& doc) {
  if (!descriptor || !doc.isDictionary(*descriptor)) {
    return;
  }
  embedded_ = doc.hasKey(*descriptor, "/FontFile") || doc.hasKey(*descriptor, "/FontFile2") ||
              doc.hasKey(*descriptor, "/FontFile3");
  hasFontFile3_ = doc.hasKey(*descriptor, "/FontFile3");
  OptHandle ascent = doc.get(*descriptor, "/Ascent");
  if (ascent && doc.isNumber(*ascent)) {
    ascent_ = doc.number(*ascent).value_or(800);
  }
  OptHandle descent = doc.get(*descriptor, "/Descent");
  if (descent && doc.isNumber(*descent)) {
    descent_ = doc.number(*descent).value_or(-200);
  }
}

// Standard metrics are considered only for a simple font that gave no usable width; a single entry
// in widths_ rules them out. The name looked up is the last non-empty part between plus signs,
// without a slash: "/ABCDEF+Helvetica" becomes "Helvetica".
void FontDecoder::chooseStandardFont() {
  if (isType0_ || !widths_.empty()) {
    return;
  }
  std::string_view name = base_;
  std::string_view last;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t plus = name.find('+', start);
    std::string_view part =
        name.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (!part.empty()) {
      last = part;
    }
    if (plus == std::string_view::npos) {
      break;
    }
    start = plus + 1;
  }
  if (last.empty()) {
    last = name;
  }
  if (!last.empty() && last.front() == '/') {
    last.remove_prefix(1);
  }
  standardFont_ = StandardFontMetrics::find(last);
}

// A Type0 font counts as reliable only through ToUnicode, the one source decode has for its text.
// A simple font without that map, differences or a listed encoding stays unreliable, since
// simpleUnicode then reads its codes as code page 1252.
void FontDecoder::decideReliable() {
  if (isType0_) {
    reliable_ = hasToUnicode_;
    return;
  }
  reliable_ = hasToUnicode_ || !differences_.empty() || encodingName_ == "/WinAnsiEncoding" ||
              encodingName_ == "/MacRomanEncoding" || encodingName_ == "/StandardEncoding" ||
              encodingName_ == "/MacExpertEncoding" || isType3_;
}

// The sources are tried in order: ToUnicode, /Differences, then the base encoding. A name from
// /Differences that cannot be resolved falls through to the base encoding, unless it is a single
// character, which then stands for itself.
std::string FontDecoder::simpleUnicode(std::int64_t code) const {
  if (auto it = tounicode_.find(code); it != tounicode_.end()) {
    return it->second;
  }
  if (auto it = differences_.find(code); it != differences_.end()) {
    if (auto text = GlyphNames::unicode(it->second); text && !text->empty()) {
      return *text;
    }
    if (it->second.size() == 1) {
      return utf8(static_cast<unsigned char>(it->second[0]));
    }
  }
  const char* const* names = nullptr;
  if (encodingName_ == "/StandardEncoding") {
    names = kStandardEncodingNames;
  } else if (encodingName_ == "/MacRomanEncoding") {
    names = kMacRomanEncodingNames;
  } else if (encodingName_ == "/MacExpertEncoding") {
    // No table of this encoding is held: its bytes are not guessed as code page 1252.
    return utf8(kReplacement);
  } else {
    // Reached for /WinAnsiEncoding and also for a missing or unlisted encoding name.
    return cp1252(code);
  }
  // The code is used as an index without a check, so callers must stay within 0 to 255; the
  // constructor's loop and decode's single bytes both do.
  const char* glyph = names[code];
  if (glyph != nullptr) {
    if (auto text = GlyphNames::unicode(glyph)) {
      return *text;
    }
  }
  return utf8(kReplacement);
}

std::vector<Glyph> FontDecoder::decode(std::string_view bytes) const {
  std::vector<Glyph> glyphs;
  if (isType0_) {
    glyphs.reserve(bytes.size() / 2);
    // Bytes are taken in pairs, the first being the high one: 01 41 is code 0x0141, or 321. An odd
    // byte at the end gives no glyph, so five bytes make two.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      std::int64_t code =
          (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
      auto text = tounicode_.find(code);
      auto width = widths_.find(code);
      // The fraction must come from the same source as the width. A code with its own width uses
      // its own fraction or 0, and the fraction of /DW goes only with the default width.
      double fraction = defaultWidthFraction_;
      if (width != widths_.end()) {
        auto exact = widthFractions_.find(code);
        fraction = exact != widthFractions_.end() ? exact->second : 0;
      }
      glyphs.push_back(Glyph{code, Bytes(bytes.substr(i, 2)),
                             text != tounicode_.end() ? text->second : utf8(kReplacement),
                             width != widths_.end() ? width->second : defaultWidth_, fraction});
    }
    return glyphs;
  }
  glyphs.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::int64_t code = static_cast<unsigned char>(bytes[i]);
    // The table is empty when the constructor was given something other than a dictionary and
    // returned early; each glyph is then made on the spot from the defaults.
    if (!simpleGlyphs_.empty()) {
      const SimpleGlyph& known = simpleGlyphs_[static_cast<std::size_t>(code)];
      glyphs.push_back(Glyph{code, Bytes(1, bytes[i]), known.unicode, known.width, known.fraction});
      continue;
    }
    SimpleGlyph made = simpleGlyph(code);
    glyphs.push_back(
        Glyph{code, Bytes(1, bytes[i]), std::move(made.unicode), made.width, made.fraction});
  }
  return glyphs;
}

std::optional<std::int64_t> FontDecoder::standardWidth(std::string_view unicode) const {
  if (standardFont_ == nullptr) {
    return std::nullopt;
  }
  // Only the first scalar is measured, so a code whose text is "fi" gets the width of "f". Scalars
  // above 0xFFFF are not looked up.
  std::optional<char32_t> scalar = firstScalar(unicode);
  if (!scalar || *scalar > 0xFFFF) {
    return std::nullopt;
  }
  return StandardFontMetrics::width(*standardFont_, *scalar);
}

}  // namespace velkano
