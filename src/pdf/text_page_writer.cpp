/*
 * Builds a text-only PDF in memory, one page after another. UTF-8 text first becomes single-byte
 * text in showable, and wrap, width and drawLine work on such bytes, so measured and drawn text
 * agree. beginPage opens a page, drawLine appends operators to content_, and endPage turns that
 * buffer into a page of doc_; lines drawn while no page is open are dropped. The pages share one
 * resources object made in the constructor, and write closes the last page before saving.
 */
#include "pdf/text_page_writer.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>

#include "pdf/code_page_1252.h"
#include "pdf/qpdf_document.h"
#include "pdf/standard_font_metrics.h"
#include "platform/number_text.h"

namespace velkano {

namespace {

struct FontSpec {
  const char* resource;  // name in the page resources
  const char* baseFont;
};

constexpr std::array<FontSpec, 3> kFonts = {
    {{"/F1", "Helvetica"}, {"/F2", "Helvetica-Bold"}, {"/F3", "Courier"}}};

const FontSpec& spec(TextPageWriter::Face face) {
  return kFonts[static_cast<std::size_t>(face)];
}

// Face indexes this array and kFonts alike, so both must keep the enum's order, or text would be
// measured in one font and drawn in another. The lookups run once, on first use.
const StandardFontTable& table(TextPageWriter::Face face) {
  static const std::array<const StandardFontTable*, 3> tables = {
      StandardFontMetrics::find("Helvetica"), StandardFontMetrics::find("Helvetica-Bold"),
      StandardFontMetrics::find("Courier")};
  return *tables[static_cast<std::size_t>(face)];
}

// Width of one shown byte in thousandths of an em; "?" stands in for a byte without a glyph.
std::int64_t glyphWidth(TextPageWriter::Face face, unsigned char byte) {
  const StandardFontTable& font = table(face);
  if (auto w = StandardFontMetrics::width(font, CodePage1252::scalar(byte))) {
    return *w;
  }
  return StandardFontMetrics::width(font, U'?').value_or(0);
}

// A PDF number: up to four decimals, trailing zeros dropped.
std::string number(double value) {
  std::string text = NumberText::fixed(value, 4);
  // Zeros are dropped only after a decimal point, so a plain 100 could not shrink to 1; 12.5000
  // becomes 12.5 and 3.0000 becomes 3.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  return text == "-0" ? "0" : text;
}

// A PDF literal string of WinAnsi bytes; everything outside printable ASCII as an octal
// escape, so the content stream stays ASCII.
std::string literal(std::string_view shown) {
  std::string out = "(";
  for (char c : shown) {
    auto b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      out += '\\';
      // Three digits every time, so a digit that follows is not read as part of the escape: 0xE9
      // gives 3, 5, 1.
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    } else {
      out += c;
    }
  }
  out += ')';
  return out;
}

}  // namespace

TextPageWriter::TextPageWriter(double width, double height)
    : doc_(QPDFDocument::empty()), width_(width), height_(height) {
  QPDFDocument& doc = *doc_;
  ObjectHandle fonts = doc.newDictionary();
  for (const FontSpec& font : kFonts) {
    ObjectHandle dict = doc.newDictionary();
    doc.setName(dict, "/Type", "/Font");
    doc.setName(dict, "/Subtype", "/Type1");
    doc.setName(dict, "/BaseFont", std::string("/") + font.baseFont);
    // Must match the code page showable encodes to, since drawLine puts those byte codes into the
    // content stream.
    doc.setName(dict, "/Encoding", "/WinAnsiEncoding");
    doc.setKey(fonts, font.resource, doc.makeIndirect(dict));
  }
  ObjectHandle resources = doc.newDictionary();
  doc.setKey(resources, "/Font", fonts);
  resources_ = doc.makeIndirect(resources);
}

TextPageWriter::~TextPageWriter() = default;

void TextPageWriter::setInfo(std::string_view title, std::string_view creator) {
  QPDFDocument& doc = *doc_;
  ObjectHandle info = doc.newDictionary();
  doc.setTextString(info, "/Title", title);
  doc.setTextString(info, "/Creator", creator);
  if (OptHandle trailer = doc.trailer()) {
    doc.setKey(*trailer, "/Info", doc.makeIndirect(info));
  }
}

void TextPageWriter::beginPage() {
  // Adds a page still open to the document, so its lines are not lost when the buffer is cleared.
  endPage();
  open_ = true;
  content_.clear();
}

void TextPageWriter::drawLine(Face face,
                              double size,
                              double gray,
                              double x,
                              double top,
                              std::string_view shown) {
  if (!open_ || shown.empty()) {
    return;
  }
  // PDF y grows upward from the bottom edge while top counts down from the upper one, hence the
  // subtraction.
  const double baseline = height_ - (top + kBaseline * size);
  content_ += "BT " + std::string(spec(face).resource) + " " + number(size) + " Tf " +
              number(gray) + " g 1 0 0 1 " + number(x) + " " + number(baseline) + " Tm " +
              literal(shown) + " Tj ET\n";
}

void TextPageWriter::endPage() {
  if (!open_) {
    return;
  }
  // Reset before the page is added, so after a throw a later write does not try the same page
  // again.
  open_ = false;
  QPDFDocument& doc = *doc_;
  ObjectHandle page = doc.newDictionary();
  doc.setName(page, "/Type", "/Page");
  ObjectHandle box = doc.newArray();
  // The box holds whole units, so 595.28 becomes 595, while drawLine keeps using the unrounded
  // height.
  for (double v : {0.0, 0.0, width_, height_}) {
    doc.appendItem(doc.newInteger(static_cast<std::int64_t>(std::lround(v))), box);
  }
  doc.setKey(page, "/MediaBox", box);
  doc.setKey(page, "/Resources", resources_);
  doc.setKey(page, "/Contents", doc.newStream(content_));
  content_.clear();
  if (!doc.addPage(page)) {
    throw QPDFError::writeFailed("code 2: a page could not be added");
  }
  ++pages_;
}

void TextPageWriter::write(const std::filesystem::path& url) {
  endPage();
  doc_->write(url);
}

std::string TextPageWriter::showable(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(std::min<std::size_t>(
                                        utf8.size(), static_cast<std::size_t>(INT32_MAX)))));
  UErrorCode status = U_ZERO_ERROR;
  // Composing lets e followed by U+0301 become the one byte 0xE9; uncomposed, the accent would
  // turn into a question mark of its own. If normalization fails, the text goes on as it was.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status) && nfc != nullptr) {
    icu::UnicodeString normalized = nfc->normalize(text, status);
    if (U_SUCCESS(status)) {
      text = normalized;
    }
  }
  const StandardFontTable& reference = table(Face::helvetica);
  std::string out;
  for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    auto scalar = static_cast<char32_t>(text.char32At(i));
    std::optional<std::uint8_t> byte = CodePage1252::byte(scalar);
    // Control characters such as tab and newline become a question mark too. Helvetica alone
    // decides, so the result does not depend on the face drawn later.
    if (byte && *byte >= 0x20 && *byte != 0x7F && StandardFontMetrics::width(reference, scalar)) {
      out += static_cast<char>(*byte);
    } else {
      out += '?';
    }
  }
  return out;
}

double TextPageWriter::width(Face face, double size, std::string_view shown) {
  std::int64_t total = 0;
  for (char c : shown) {
    total += glyphWidth(face, static_cast<unsigned char>(c));
  }
  return static_cast<double>(total) * size / 1000.0;
}

// Breaks greedily at spaces, and inside a word too wide for the line it starts on. In Courier at
// size 10 with maxWidth 30 the limit is 3000 and a glyph takes 600: "ab cdefgh" would need 5400,
// so "ab" is closed, "cdefg" fills the next line exactly and "h" gets a third.
std::vector<std::string> TextPageWriter::wrap(Face face,
                                              double size,
                                              std::string_view shown,
                                              double maxWidth) {
  // Widths in thousandths of an em, summed as integers so a line fits or not exactly.
  const double limit = maxWidth * 1000.0 / size;
  auto fits = [&](std::int64_t w) { return static_cast<double>(w) <= limit; };
  std::vector<std::string> lines;
  std::string line;
  std::int64_t lineWidth = 0;
  std::size_t at = 0;
  while (at < shown.size()) {
    std::size_t wordStart = shown.find_first_not_of(' ', at);
    if (wordStart == std::string_view::npos) {
      break;  // trailing spaces hang at the end of the line
    }
    std::size_t wordEnd = shown.find(' ', wordStart);
    if (wordEnd == std::string_view::npos) {
      wordEnd = shown.size();
    }
    std::string_view spaces = shown.substr(at, wordStart - at);
    std::string_view word = shown.substr(wordStart, wordEnd - wordStart);
    at = wordEnd;
    std::int64_t spaceWidth = static_cast<std::int64_t>(spaces.size()) * glyphWidth(face, ' ');
    std::int64_t wordWidth = 0;
    for (char c : word) {
      wordWidth += glyphWidth(face, static_cast<unsigned char>(c));
    }
    if (fits(lineWidth + spaceWidth + wordWidth)) {
      line.append(spaces);
      line.append(word);
      lineWidth += spaceWidth + wordWidth;
      continue;
    }
    // The spaces before the word vanish at this break, as they are added to neither line.
    if (!line.empty()) {
      lines.push_back(std::move(line));
      line.clear();
      lineWidth = 0;
    } else if (lines.empty() && fits(spaceWidth)) {
      // Leading spaces of the text stay on its first line.
      line.append(spaces);
      lineWidth = spaceWidth;
    }
    for (char c : word) {
      std::int64_t w = glyphWidth(face, static_cast<unsigned char>(c));
      // The emptiness test puts at least one glyph on a line even when the limit is below its
      // width, so no empty line is pushed here.
      if (!line.empty() && !fits(lineWidth + w)) {
        lines.push_back(std::move(line));
        line.clear();
        lineWidth = 0;
      }
      line += c;
      lineWidth += w;
    }
  }
  // Empty or all-space text still yields one empty line, so the result always has an element.
  if (!line.empty() || lines.empty()) {
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace velkano
