#include "pdf/content_tokenizer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include "platform/hex.h"

namespace velkano {

namespace {

bool isRegular(unsigned char c) {
  return !ContentTokenizer::whitespace.contains(c) && !ContentTokenizer::delimiters.contains(c);
}

// The whole run read as a decimal number in the C locale, else 0.
double parseNumber(std::string_view run) {
  std::string_view digits = run;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
  if (digits.empty() || ec != std::errc() || ptr != end) {
    return 0;
  }
  return value;
}

class Lexer {
 public:
  explicit Lexer(std::string_view data) : data_(data) {
    // Content streams hold a token every few bytes; growing from nothing moves every token
    // several times over.
    tokens_.reserve(data.size() / 8 + 16);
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
        tokens_.push_back(PDFToken::makePunct(static_cast<char>(c)));
        ++pos_;
      } else {
        lexOperator();
      }
    }
    return std::move(tokens_);
  }

 private:
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  Bytes slice(std::size_t from, std::size_t to) const {
    return Bytes(data_.substr(from, to - from));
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
    tokens_.push_back(PDFToken::makeNumber(Bytes(run), parseNumber(run)));
  }

  void lexName() {
    std::size_t start = pos_++;
    while (pos_ < data_.size() && isRegular(byte(pos_))) {
      ++pos_;
    }
    tokens_.push_back(PDFToken::makeName(slice(start, pos_), slice(start + 1, pos_)));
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
    tokens_.push_back(PDFToken::makeString(slice(start, pos_), std::move(content)));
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
      tokens_.push_back(PDFToken(PDFToken::Kind::dictOpen, "<<",
                                 PDFToken::Value{std::in_place_index<PDFToken::noneCase>}));
      pos_ += 2;
      return;
    }
    std::size_t start = pos_++;
    std::string digits;
    while (pos_ < data_.size()) {
      unsigned char c = byte(pos_++);
      if (c == '>') {
        break;
      }
      if (!ContentTokenizer::whitespace.contains(c)) {
        digits += static_cast<char>(c);
      }
    }
    if (digits.size() % 2 != 0) {
      digits += '0';
    }
    Bytes decoded;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
      int high = hexDigitValue(static_cast<unsigned char>(digits[i]));
      int low = hexDigitValue(static_cast<unsigned char>(digits[i + 1]));
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
      }
    }
    tokens_.push_back(PDFToken::makeHex(slice(start, pos_), std::move(decoded)));
  }

  void lexAngleClose() {
    if (pos_ + 1 < data_.size() && byte(pos_ + 1) == '>') {
      tokens_.push_back(PDFToken(PDFToken::Kind::dictClose, ">>",
                                 PDFToken::Value{std::in_place_index<PDFToken::noneCase>}));
      pos_ += 2;
      return;
    }
    tokens_.push_back(PDFToken::makePunct('>'));
    ++pos_;
  }

  void lexOperator() {
    std::size_t start = pos_;
    while (pos_ < data_.size() && isRegular(byte(pos_))) {
      ++pos_;
    }
    if (pos_ == start) {
      ++pos_;  // a delimiter that starts nothing else: ")"
    }
    tokens_.push_back(PDFToken::makeOperator(slice(start, pos_)));
    const PDFToken& op = tokens_.back();
    if (op.raw == "BI") {
      inInlineImage_ = true;
    } else if (op.raw == "ID" && inInlineImage_) {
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
    tokens_.push_back(PDFToken::makeInlineImageData(slice(start, end)));
    pos_ = end;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool inInlineImage_ = false;
  std::vector<PDFToken> tokens_;
};

}  // namespace

std::vector<PDFToken> ContentTokenizer::tokenize(std::string_view data) {
  return Lexer(data).run();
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
