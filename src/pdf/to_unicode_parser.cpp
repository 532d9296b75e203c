#include "pdf/to_unicode_parser.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pdf/free_code_set.h"
#include "pdf/glyph_names.h"

namespace velkano {

namespace {

// Plain scanners over the CMap text; each accepts exactly what the patterns
//   <hex+>\s*<hex+>                                  (bfchar entry)
//   <hex+>\s*<hex+>\s*(?:<hex+>|\[[\s\S]*?\])        (bfrange entry)
// accept, with \s as tab, line feed, form feed, carriage return, space and U+00A0.

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSpace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
         static_cast<unsigned char>(c) == 0xA0;
}

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}
  std::size_t pos() const { return pos_; }

  // "<" hex+ ">"
  std::optional<std::string_view> hexGroup() {
    if (pos_ >= text_.size() || text_[pos_] != '<') {
      return std::nullopt;
    }
    std::size_t start = pos_ + 1;
    std::size_t end = start;
    while (end < text_.size() && isHex(text_[end])) {
      ++end;
    }
    if (end == start || end >= text_.size() || text_[end] != '>') {
      return std::nullopt;
    }
    pos_ = end + 1;
    return text_.substr(start, end - start);
  }

  void spaces() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) {
      ++pos_;
    }
  }

  // "[" anything "]" (the nearest "]"). `lastClose` is the text's last "]" (or npos): a "["
  // after it is known to stay open without searching the rest of the text again, which
  // would make a text of many unclosed arrays take time in the square of its length.
  std::optional<std::string_view> bracketed(std::size_t lastClose) {
    if (pos_ >= text_.size() || text_[pos_] != '[' || lastClose == std::string_view::npos ||
        lastClose <= pos_) {
      return std::nullopt;
    }
    std::size_t close = text_.find(']', pos_ + 1);
    std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return inner;
  }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// The text of every "begin<kw> ... end<kw>" section, in order; unterminated ones are dropped.
std::vector<std::string_view> sections(std::string_view data, std::string_view keyword) {
  std::string begin = "begin" + std::string(keyword);
  std::string end = "end" + std::string(keyword);
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = data.find(begin, pos);
    if (open == std::string_view::npos) {
      break;
    }
    std::size_t start = open + begin.size();
    std::size_t close = data.find(end, start);
    if (close == std::string_view::npos) {
      break;
    }
    out.push_back(data.substr(start, close - start));
    pos = close + end.size();
  }
  return out;
}

std::optional<std::uint32_t> hexCode(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

// The bytes of a destination's digits, cut to the longest destination a map keeps.
Bytes destinationBytes(std::string_view digits) {
  Bytes bytes = *ToUnicodeParser::hexBytes(digits);
  if (bytes.size() > ToUnicodeParser::maxDestinationBytes) {
    bytes.resize(ToUnicodeParser::maxDestinationBytes);
  }
  return bytes;
}

struct Range {
  std::uint32_t low;
  std::uint32_t high;
  Bytes destination;            // string form, when `elements` is empty
  std::vector<Bytes> elements;  // array form
  bool arrayForm = false;
};

// The bfrange entries of one section, in order.
void readSectionRanges(std::string_view section, std::vector<Range>& ranges) {
  const std::size_t lastClose = section.rfind(']');
  for (std::size_t at = section.find('<'); at != std::string_view::npos;
       at = section.find('<', at)) {
    Scanner s(section, at);
    auto low = s.hexGroup();
    std::optional<std::string_view> high;
    if (low) {
      s.spaces();
      high = s.hexGroup();
    }
    std::optional<std::string_view> single;
    std::optional<std::string_view> array;
    if (high) {
      s.spaces();
      single = s.hexGroup();
      if (!single) {
        array = s.bracketed(lastClose);
      }
    }
    if (!single && !array) {
      ++at;
      continue;
    }
    at = s.pos();
    auto lowCode = hexCode(*low);
    auto highCode = hexCode(*high);
    if (!lowCode || !highCode || *highCode < *lowCode) {
      continue;
    }
    Range range{*lowCode, *highCode, {}, {}, array.has_value()};
    if (single) {
      range.destination = destinationBytes(*single);
    } else {
      for (std::size_t e = array->find('<'); e != std::string_view::npos; e = array->find('<', e)) {
        Scanner element(*array, e);
        if (auto digits = element.hexGroup()) {
          range.elements.push_back(destinationBytes(*digits));
          e = element.pos();
        } else {
          ++e;
        }
      }
    }
    ranges.push_back(std::move(range));
  }
}

// Every bfrange entry in order of appearance.
std::vector<Range> readRanges(std::string_view data) {
  std::vector<Range> ranges;
  for (std::string_view section : sections(data, "bfrange")) {
    readSectionRanges(section, ranges);
  }
  return ranges;
}

// The bfchar entries of one section, in order: source code and destination text.
void readSectionChars(std::string_view section,
                      std::vector<std::pair<std::uint32_t, std::string>>& chars) {
  for (std::size_t at = section.find('<'); at != std::string_view::npos;
       at = section.find('<', at)) {
    Scanner s(section, at);
    auto source = s.hexGroup();
    std::optional<std::string_view> destination;
    if (source) {
      s.spaces();
      destination = s.hexGroup();
    }
    if (!destination) {
      ++at;
      continue;
    }
    at = s.pos();
    if (auto code = hexCode(*source)) {
      chars.emplace_back(*code, ToUnicodeParser::utf16BE(destinationBytes(*destination)));
    }
  }
}

// The destination of `code` in a string-form range: the last eight bytes of the
// destination read as one number, plus the offset, written back in as many bytes; the
// bytes before them stay as they are.
std::string rangeText(const Range& range, std::uint32_t code) {
  const Bytes& dest = range.destination;
  std::size_t length = dest.size();
  std::uint64_t v = 0;
  for (std::size_t i = length > 8 ? length - 8 : 0; i < length; ++i) {
    v = (v << 8) | static_cast<unsigned char>(dest[i]);
  }
  v += code - range.low;
  Bytes bytes = dest;
  for (std::size_t i = 0; i < length && i < 8; ++i) {
    bytes[length - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return ToUnicodeParser::utf16BE(bytes);
}

// Writes the text of every code of `range` still free (up to the range code limit) and takes
// those codes.
void fillFreeCodes(const Range& range, FreeCodeSet& free, ToUnicodeMap& map) {
  constexpr auto limit = static_cast<std::uint32_t>(ToUnicodeParser::maxRangeCode);
  if (range.low > limit) {
    return;
  }
  std::uint32_t high = range.high < limit ? range.high : limit;
  if (range.arrayForm) {
    if (range.elements.empty()) {
      return;
    }
    const std::uint64_t lastByCount = std::uint64_t{range.low} + range.elements.size() - 1;
    if (lastByCount < high) {
      high = static_cast<std::uint32_t>(lastByCount);
    }
  }
  for (std::uint32_t code = free.find(range.low); code <= high; code = free.find(code + 1)) {
    map[code] = range.arrayForm ? ToUnicodeParser::utf16BE(range.elements[code - range.low])
                                : rangeText(range, code);
    free.take(code);
  }
}

}  // namespace

ToUnicodeMap ToUnicodeParser::parse(std::string_view data) {
  ToUnicodeMap map;
  std::vector<std::pair<std::uint32_t, std::string>> chars;
  for (std::string_view section : sections(data, "bfchar")) {
    readSectionChars(section, chars);
  }
  for (auto& [code, text] : chars) {
    map[code] = std::move(text);
  }
  // Later ranges replace earlier ones and every range replaces bfchar entries: walking the
  // ranges backwards and filling only codes still free gives the same map, with each code
  // written once however many ranges overlap.
  std::vector<Range> ranges = readRanges(data);
  FreeCodeSet free(static_cast<std::uint32_t>(maxRangeCode));
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    fillFreeCodes(*it, free, map);
  }
  return map;
}

ToUnicodeMap ToUnicodeParser::parse(std::string_view data, ToUnicodeReading reading) {
  return reading == ToUnicodeReading::asWritten ? parseAsWritten(data) : parse(data);
}

ToUnicodeMap ToUnicodeParser::parseAsWritten(std::string_view data) {
  // The sections of both kinds in the order they stand. One ends at its end keyword, or
  // where the next section begins, or where the data ends.
  struct Section {
    std::string_view body;
    bool ranges = false;
  };
  std::vector<Section> found;
  constexpr std::string_view kBegin = "beginbf";
  for (std::size_t open = data.find(kBegin); open != std::string_view::npos;) {
    const std::string_view rest = data.substr(open + kBegin.size());
    const bool ranges = rest.starts_with("range");
    if (!ranges && !rest.starts_with("char")) {
      open = data.find(kBegin, open + 1);
      continue;
    }
    const std::size_t start = open + kBegin.size() + (ranges ? 5 : 4);
    const std::size_t close = data.find(ranges ? "endbfrange" : "endbfchar", start);
    const std::size_t next = data.find(kBegin, start);
    const std::size_t end = std::min({close, next, data.size()});
    found.push_back({data.substr(start, end - start), ranges});
    open = next;
  }
  // Every entry in order; walked backwards, each code takes the text of the last entry that
  // defines it, and is written once however many entries overlap.
  struct Entry {
    std::optional<Range> range;
    std::uint32_t code = 0;
    std::string text;
  };
  std::vector<Entry> entries;
  for (const Section& section : found) {
    if (section.ranges) {
      std::vector<Range> ranges;
      readSectionRanges(section.body, ranges);
      for (Range& range : ranges) {
        entries.push_back({std::move(range), 0, {}});
      }
    } else {
      std::vector<std::pair<std::uint32_t, std::string>> chars;
      readSectionChars(section.body, chars);
      for (auto& [code, text] : chars) {
        entries.push_back({std::nullopt, code, std::move(text)});
      }
    }
  }
  ToUnicodeMap map;
  FreeCodeSet free(static_cast<std::uint32_t>(maxRangeCode));
  constexpr auto limit = static_cast<std::uint32_t>(maxRangeCode);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->range) {
      // Codes beyond the range limit are written once each too: the first seen from the end.
      if (it->code > limit) {
        map.try_emplace(it->code, std::move(it->text));
      } else if (free.find(it->code) == it->code) {
        map[it->code] = std::move(it->text);
        free.take(it->code);
      }
      continue;
    }
    fillFreeCodes(*it->range, free, map);
  }
  return map;
}

std::optional<Bytes> ToUnicodeParser::hexBytes(std::string_view text) {
  std::string digits(text);
  if (digits.size() % 2 != 0) {
    digits += '0';
  }
  Bytes out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (!isHex(digits[i]) || !isHex(digits[i + 1])) {
      return std::nullopt;
    }
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    out += static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1]));
  }
  return out;
}

std::string ToUnicodeParser::utf16BE(std::string_view bytes) {
  // A strict decoding that succeeds equals this lenient one, so only the lenient one runs:
  // odd counts get a zero byte, unpaired surrogates become U+FFFD.
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    auto high = static_cast<unsigned char>(bytes[i]);
    auto low = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    units.push_back(static_cast<std::uint16_t>((high << 8) | low));
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      char32_t scalar = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      appendUTF8(out, scalar);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUTF8(out, 0xFFFD);
    } else {
      appendUTF8(out, u);
    }
  }
  return out;
}

}  // namespace velkano
