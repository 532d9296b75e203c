#include "pdf/content_tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include "platform/hex.h"

namespace velkano {

namespace {

bool isRegular(unsigned char c) {
  return !ContentTokenizer::whitespace.contains(c) && !ContentTokenizer::delimiters.contains(c);
}

// The powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The whole run read as a decimal number in the C locale, else 0. A run of at most 15
// significant digits with at most 22 after the point is its digits (exact) divided by an
// exact power of ten, one correctly rounded step, which is what std::from_chars answers too;
// any other run is read by std::from_chars.
double parseNumber(std::string_view run) {
  std::string_view digits = run;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  std::size_t i = 0;
  const bool negative = !digits.empty() && digits.front() == '-';
  i += negative ? 1 : 0;
  std::uint64_t mantissa = 0;
  int significant = 0;
  std::size_t fraction = 0;
  bool point = false;
  bool anyDigit = false;
  bool simple = true;
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '.') {
      simple = simple && !point;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') {
      simple = false;
      break;
    }
    anyDigit = true;
    fraction += point ? 1 : 0;
    if (mantissa == 0 && c == '0') {
      continue;
    }
    if (++significant > 15) {
      simple = false;
      break;
    }
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (simple && anyDigit && fraction < std::size(kPowersOfTen)) {
    const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    return negative ? -value : value;
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
  if (digits.empty() || ec != std::errc() || ptr != end) {
    return 0;
  }
  return value;
}

// One pass over the bytes. Folding, a bracket opens an array whose items collect on
// `pending_` (from the position on `starts_`) until its closing bracket makes them one array
// token, exactly as ArrayBuilder::build folds the flat tokens; the tokens of the outermost
// level are made where they stay.
class Lexer {
 public:
  Lexer(std::string_view data, bool fold) : data_(data), fold_(fold) {
    // Content streams hold a token every few bytes; growing from nothing moves every token
    // several times over.
    // A bound keeps a huge stream's first guess from being a huge allocation of its own.
    tokens_.reserve(std::min<std::size_t>(data.size() / 4 + 16, std::size_t{1} << 18));
  }

  std::vector<PDFToken> run() {
    while (pos_ < data_.size()) {
      unsigned char c = byte(pos_);
      if (ContentTokenizer::whitespace.contains(c)) {
        ++pos_;
      } else if (c == '%') {
        skipComment();
      } else if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        lexNumber();
      } else if (c == '/') {
        lexName();
      } else if (c == '(') {
        lexString();
      } else if (c == '<') {
        lexAngleOpen();
      } else if (c == '>') {
        lexAngleClose();
      } else if (c == '[' || c == ']' || c == '{' || c == '}') {
        ++pos_;
        if (fold_ && c == '[') {
          openArray();
        } else if (fold_ && c == ']') {
          closeArray();
        } else {
          punct(static_cast<char>(c));
        }
      } else {
        lexOperator();
      }
    }
    while (!starts_.empty()) {
      foldArray();
    }
    return std::move(tokens_);
  }

 private:
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  std::string_view slice(std::size_t from, std::size_t to) const {
    return data_.substr(from, to - from);
  }

  template <class... Args>
  void emit(Args&&... args) {
    (starts_.empty() ? tokens_ : pending_).emplace_back(std::forward<Args>(args)...);
  }
  void punct(char c) {
    const std::string_view text(&c, 1);
    emit(PDFToken::Kind::punct, text, std::in_place_index<PDFToken::textCase>, text);
  }

  void openArray() {
    if (flatOpen_ == 0 && starts_.size() < ArrayBuilder::maxDepth) {
      starts_.push_back(pending_.size());
      return;
    }
    ++flatOpen_;
    punct('[');
  }
  void closeArray() {
    if (flatOpen_ > 0) {
      --flatOpen_;
      punct(']');
    } else if (!starts_.empty()) {
      foldArray();
    } else {
      punct(']');
    }
  }
  // The items of the innermost open array become one array token of the level around it.
  void foldArray() {
    const auto start = static_cast<std::ptrdiff_t>(starts_.back());
    starts_.pop_back();
    std::vector<PDFToken> items(std::make_move_iterator(pending_.begin() + start),
                                std::make_move_iterator(pending_.end()));
    pending_.erase(pending_.begin() + start, pending_.end());
    emit(PDFToken::Kind::array, std::string_view(), std::in_place_index<PDFToken::itemsCase>,
         std::move(items));
  }

  void skipComment() {
    while (pos_ < data_.size() && byte(pos_) != '\r' && byte(pos_) != '\n') {
      ++pos_;
    }
  }

  void lexNumber() {
    std::size_t start = pos_++;
    while (pos_ < data_.size() && (byte(pos_) == '.' || (byte(pos_) >= '0' && byte(pos_) <= '9'))) {
      ++pos_;
    }
    std::string_view run = data_.substr(start, pos_ - start);
    emit(PDFToken::Kind::number, run, std::in_place_index<PDFToken::numberCase>, parseNumber(run));
  }

  void lexName() {
    std::size_t start = pos_++;
    while (pos_ < data_.size() && isRegular(byte(pos_))) {
      ++pos_;
    }
    emit(PDFToken::Kind::name, slice(start, pos_), std::in_place_index<PDFToken::textCase>,
         slice(start + 1, pos_));
  }

  void lexString() {
    std::size_t start = pos_++;
    Bytes content;
    int depth = 1;
    while (pos_ < data_.size()) {
      unsigned char c = byte(pos_);
      if (c == '(') {
        ++depth;
        content += static_cast<char>(c);
        ++pos_;
      } else if (c == ')') {
        ++pos_;
        if (--depth == 0) {
          break;
        }
        content += static_cast<char>(c);
      } else if (c == '\\') {
        lexEscape(content);
      } else {
        // The plain bytes up to the next parenthesis or backslash, in one piece.
        std::size_t end = pos_ + 1;
        while (end < data_.size() && data_[end] != '(' && data_[end] != ')' && data_[end] != '\\') {
          ++end;
        }
        content.append(data_.substr(pos_, end - pos_));
        pos_ = end;
      }
    }
    emit(PDFToken::Kind::string, slice(start, pos_), std::in_place_index<PDFToken::bytesCase>,
         std::move(content));
  }

  // At a backslash inside a literal string.
  void lexEscape(Bytes& content) {
    ++pos_;
    if (pos_ >= data_.size()) {
      return;  // a trailing backslash ends the string and stays in raw
    }
    unsigned char c = byte(pos_);
    switch (c) {
      case 'b':
        content += '\b';
        ++pos_;
        return;
      case 'f':
        content += '\f';
        ++pos_;
        return;
      case 'n':
        content += '\n';
        ++pos_;
        return;
      case 'r':
        content += '\r';
        ++pos_;
        return;
      case 't':
        content += '\t';
        ++pos_;
        return;
      case '\r':
        ++pos_;
        if (pos_ < data_.size() && byte(pos_) == '\n') {
          ++pos_;
        }
        return;
      case '\n':
        ++pos_;
        return;
      default:
        break;
    }
    if (c >= '0' && c <= '7') {
      int value = 0;
      for (int n = 0; n < 3 && pos_ < data_.size() && byte(pos_) >= '0' && byte(pos_) <= '7'; ++n) {
        value = value * 8 + (byte(pos_) - '0');
        ++pos_;
      }
      content += static_cast<char>(value > 255 ? 0 : value);
      return;
    }
    content += static_cast<char>(c);
    ++pos_;
  }

  void lexAngleOpen() {
    if (pos_ + 1 < data_.size() && byte(pos_ + 1) == '<') {
      emit(PDFToken::Kind::dictOpen, std::string_view("<<"),
           std::in_place_index<PDFToken::noneCase>);
      pos_ += 2;
      return;
    }
    std::size_t start = pos_++;
    // The digits other than white space, taken two by two (a last one alone as if a 0
    // followed it); a pair with a byte that is no hexadecimal digit gives nothing.
    const std::size_t close = data_.find('>', pos_);
    Bytes decoded;
    decoded.reserve(((close == std::string_view::npos ? data_.size() : close) - pos_) / 2 + 1);
    auto pair = [&decoded](unsigned char first, unsigned char second) {
      int high = hexDigitValue(first);
      int low = hexDigitValue(second);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
      }
    };
    bool half = false;
    unsigned char first = 0;
    while (pos_ < data_.size()) {
      unsigned char c = byte(pos_++);
      if (c == '>') {
        break;
      }
      if (ContentTokenizer::whitespace.contains(c)) {
        continue;
      }
      if (half) {
        pair(first, c);
      } else {
        first = c;
      }
      half = !half;
    }
    if (half) {
      pair(first, '0');
    }
    emit(PDFToken::Kind::hex, slice(start, pos_), std::in_place_index<PDFToken::bytesCase>,
         std::move(decoded));
  }

  void lexAngleClose() {
    if (pos_ + 1 < data_.size() && byte(pos_ + 1) == '>') {
      emit(PDFToken::Kind::dictClose, std::string_view(">>"),
           std::in_place_index<PDFToken::noneCase>);
      pos_ += 2;
      return;
    }
    ++pos_;
    punct('>');
  }

  void lexOperator() {
    std::size_t start = pos_;
    while (pos_ < data_.size() && isRegular(byte(pos_))) {
      ++pos_;
    }
    if (pos_ == start) {
      ++pos_;  // a delimiter that starts nothing else: ")"
    }
    // One byte is one character (ISO Latin-1), so the text is the raw bytes themselves.
    const std::string_view op = slice(start, pos_);
    emit(PDFToken::Kind::op, op, std::in_place_index<PDFToken::textCase>, op);
    if (op == "BI") {
      inInlineImage_ = true;
    } else if (op == "ID" && inInlineImage_) {
      inInlineImage_ = false;
      lexInlineImageData();
    }
  }

  // Right after the "ID" of an inline image: one whitespace byte, then the data up to the
  // whitespace before an "EI" that stands as an operator of its own. The data token is
  // always made (possibly empty); the "EI" is then lexed as usual.
  void lexInlineImageData() {
    if (pos_ < data_.size() && ContentTokenizer::whitespace.contains(byte(pos_))) {
      ++pos_;
    }
    std::size_t start = pos_;
    std::size_t end = data_.size();
    for (std::size_t at = data_.find("EI", start); at != std::string_view::npos;
         at = data_.find("EI", at + 1)) {
      bool before = at == start || ContentTokenizer::whitespace.contains(byte(at - 1));
      bool after = at + 2 >= data_.size() || !isRegular(byte(at + 2));
      if (before && after) {
        end = at == start ? start : at - 1;
        break;
      }
    }
    const std::string_view data = slice(start, end);
    emit(PDFToken::Kind::inlineImageData, data, std::in_place_index<PDFToken::bytesCase>, data);
    pos_ = end;
  }

  std::string_view data_;
  bool fold_ = false;
  std::size_t pos_ = 0;
  bool inInlineImage_ = false;
  std::vector<PDFToken> tokens_;
  // While folding: the items of the open arrays, and where each open array's items start.
  std::vector<PDFToken> pending_;
  std::vector<std::size_t> starts_;
  std::size_t flatOpen_ = 0;  // "[" left flat beyond maxDepth whose "]" has not come yet
};

}  // namespace

std::vector<PDFToken> ContentTokenizer::tokenize(std::string_view data) {
  return Lexer(data, false).run();
}

std::vector<PDFToken> ContentTokenizer::tokenizeFolded(std::string_view data) {
  return Lexer(data, true).run();
}

Bytes ContentTokenizer::serialize(const std::vector<PDFToken>& tokens) {
  Bytes out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) {
      out += '\n';
    }
    tokens[i].appendSerialized(out);
  }
  return out;
}

std::vector<PDFToken> ArrayBuilder::build(std::vector<PDFToken> tokens) {
  if (std::none_of(tokens.begin(), tokens.end(), [](const PDFToken& token) {
        return token.isPunct('[') || token.isPunct(']');
      })) {
    return tokens;  // nothing to fold
  }
  // stack[0] is the output; each further level collects the items of one open array.
  std::vector<std::vector<PDFToken>> stack(1);
  stack.front().reserve(tokens.size());
  std::size_t flatOpen = 0;  // "[" left flat beyond maxDepth whose "]" has not come yet
  for (PDFToken& token : tokens) {
    if (token.isPunct('[')) {
      if (flatOpen == 0 && stack.size() <= maxDepth) {
        stack.emplace_back();
        continue;
      }
      ++flatOpen;
    } else if (token.isPunct(']')) {
      if (flatOpen > 0) {
        --flatOpen;
      } else if (stack.size() > 1) {
        std::vector<PDFToken> items = std::move(stack.back());
        stack.pop_back();
        stack.back().push_back(PDFToken::makeArray(std::move(items)));
        continue;
      }
    }
    stack.back().push_back(std::move(token));
  }
  while (stack.size() > 1) {
    std::vector<PDFToken> items = std::move(stack.back());
    stack.pop_back();
    stack.back().push_back(PDFToken::makeArray(std::move(items)));
  }
  return std::move(stack.front());
}

}  // namespace velkano
