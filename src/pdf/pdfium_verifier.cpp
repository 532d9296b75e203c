/*
 * Reads back what a finished PDF shows: page texts, character boxes and term rectangles through
 * PDFium, page boxes and rotation through qpdf. A PDFium operation opens a session, then the
 * file's text pages, and walks the pages it was asked for. PDFium's characters are first filtered
 * to valid Unicode scalars, and an index list kept beside the result leads from a kept character
 * back to PDFium's own numbering, which ink and rectangle calls need. A file that cannot be loaded
 * ends the operation early with an empty result or 0.
 */
#include "pdf/pdfium_verifier.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "pdf/glyph_ink.h"
#include "pdf/pdfium_library.h"
#include "pdf/pdfium_text_page.h"
#include "pdf/qpdf_document.h"
#include "pdf/text_search.h"

namespace velkano {

namespace {

// Refuses 0, the surrogate range D800 to DFFF and values above 10FFFF. The UTF-8 and UTF-16
// encoders below do no range check of their own, so a character must pass here before it reaches
// them.
bool isScalar(unsigned int u) {
  return u != 0 && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

// Picks one to four bytes by the size of u, which must have passed isScalar. U+20AC takes the
// three-byte branch: 0x20AC >> 12 is 2, giving E2, then the next six bits give 82 and the last six
// AC.
std::string utf8Of(unsigned int u) {
  std::string out;
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// Appends u as UTF-16 to `text` and records `index` for every code unit in `map`.
void appendIndexed(unsigned int u, int index, std::u16string& text, std::vector<int>& map) {
  if (u < 0x10000) {
    text += static_cast<char16_t>(u);
    map.push_back(index);
    return;
  }
  // Above U+FFFF a character takes two code units. U+1F600 leaves v = 0xF600, so the units are
  // D83D and DE00. Both get the same index, so that `map` stays as long as `text` and a match
  // ending on either unit leads to the same character.
  unsigned int v = u - 0x10000;
  text += static_cast<char16_t>(0xD800 + (v >> 10));
  text += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  map.push_back(index);
  map.push_back(index);
}

// PDFium answers -1 when a count fails. Clamped to 0, the count can go into reserve, where a
// negative number would turn into a huge size.
int nonNegative(int count) {
  return std::max(count, 0);
}

// The text of a loaded text page; "" when there is none.
std::string textOf(const PDFiumAPI& api, const PDFiumTextPage& textPage) {
  if (!textPage) {
    return "";
  }
  int n = api.FPDFText_CountChars(textPage.get());
  if (n < 1) {
    return "";
  }
  // One unit more than the characters, because PDFium ends the text with a zero unit.
  std::vector<FPDF_WCHAR> buffer(static_cast<std::size_t>(n) + 1, 0);
  int written = api.FPDFText_GetText(textPage.get(), 0, n, buffer.data());
  // The count includes the closing zero, so 1 means that no text was written.
  if (written < 2) {
    return "";
  }
  // Leaves out the closing zero: 5 characters give a buffer of 6, 6 written and 5 units copied.
  // The minimum keeps the copy inside the buffer if the reported count is larger.
  std::size_t units = std::min(buffer.size(), static_cast<std::size_t>(written - 1));
  std::u16string text(units, u'\0');
  std::copy_n(buffer.begin(), units, text.begin());
  return utf16ToUtf8(text);
}

// The text of page `index`: as read before in the run, else from its text page (and kept for
// the run's next reads).
std::string pageTextOf(const PDFiumAPI& api, PDFiumTextPages& document, int index) {
  if (const std::string* kept = document.keptText(index)) {
    return *kept;
  }
  std::string text = textOf(api, document.textPage(index));
  // An unreadable page's "" is handed over like any other text.
  document.keepText(index, text);
  return text;
}

// Four numbers of a box entry, when it is an array whose first four items are numbers.
std::optional<std::vector<double>> boxNumbers(const QPDFDocument& doc, OptHandle value) {
  if (!value || !doc.isArray(*value) || doc.arrayCount(*value) < 4) {
    return std::nullopt;
  }
  // arrayNumbers leaves out what is not a number, so [0 0 /X 792] comes back with three values.
  // The size test below then refuses the box instead of letting 792 slide into third place.
  std::vector<double> numbers = arrayNumbers(0, 4, doc, *value);
  if (numbers.size() != 4) {
    return std::nullopt;
  }
  return numbers;
}

// A /Rotate number truncated toward zero; 0 for anything else, including values that are
// not finite or do not fit 64 bits.
std::int64_t rotateValue(const QPDFDocument& doc, OptHandle value) {
  std::optional<double> number = value ? doc.number(*value) : std::nullopt;
  if (!number || !std::isfinite(*number)) {
    return 0;
  }
  double truncated = std::trunc(*number);
  // The bounds lie just inside the 64-bit range (about 9.22e18), since converting a double beyond
  // it is undefined. Within them 90.7 becomes 90 and -90.7 becomes -90.
  if (truncated < -9.2e18 || truncated > 9.2e18) {
    return 0;
  }
  return static_cast<std::int64_t>(truncated);
}

// The glyph ink area of character k (GlyphInk), from PDFium's matrix, origin and box of the
// character and the metrics of its text object's font.
Quad glyphInkOf(const PDFiumAPI& api,
                FPDF_TEXTPAGE textPage,
                int k,
                unsigned int unicode,
                const Rect& box,
                const Point& origin) {
  // Without a matrix the glyph's direction is unknown, so its upright box stands in for the ink
  // area.
  FS_MATRIX matrix{};
  if (!api.FPDFText_GetMatrix(textPage, k, &matrix)) {
    return Quad::of(box);
  }
  GlyphInk::Input input;
  input.matrix = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
  input.origin = origin;
  input.box = box;
  FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(textPage, k);
  FPDF_FONT font = object != nullptr ? api.FPDFTextObj_GetFont(object) : nullptr;
  float size = 0;
  // The metrics are asked for at the text object's own font size. Whatever PDFium cannot tell
  // stays at the defaults of GlyphInk::Input, and the character still gets an area.
  if (font != nullptr && api.FPDFTextObj_GetFontSize(object, &size)) {
    input.fontSize = size;
    float ascent = 0, descent = 0, width = 0;
    // Ascent and descent are taken over only as a pair, so the input never holds one of them
    // without the other.
    if (api.FPDFFont_GetAscent(font, size, &ascent) &&
        api.FPDFFont_GetDescent(font, size, &descent)) {
      input.ascent = ascent;
      input.descent = descent;
    }
    if (api.FPDFFont_GetGlyphWidth(font, unicode, size, &width)) {
      input.advance = width;
    }
  }
  return GlyphInk::area(input);
}

}  // namespace

// Two passes: the boxes first, then the ink of each through its PDFium index. Position i in
// `boxes` and character i part ways as soon as one character has been skipped.
std::vector<PDFCharBox> PDFiumTextPageReader::charBoxes(const PDFiumAPI& api,
                                                        const PDFiumTextPage& textPage) {
  std::vector<int> indices;
  std::vector<PDFCharBox> boxes = charBoxesWithoutInk(api, textPage, indices);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i].ink = inkOf(api, textPage, indices[i], boxes[i]);
  }
  return boxes;
}

// Fills `indices` in step with the result, so that indices[i] is PDFium's number for boxes[i].
// With characters 0 to 3 and no valid scalar at 1, it holds 0, 2, 3. What the caller left in it is
// cleared first, also when there is no text page.
std::vector<PDFCharBox> PDFiumTextPageReader::charBoxesWithoutInk(const PDFiumAPI& api,
                                                                  const PDFiumTextPage& textPage,
                                                                  std::vector<int>& indices) {
  std::vector<PDFCharBox> boxes;
  indices.clear();
  if (!textPage) {
    return boxes;
  }
  int count = nonNegative(api.FPDFText_CountChars(textPage.get()));
  boxes.reserve(static_cast<std::size_t>(count));
  indices.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    unsigned int u = api.FPDFText_GetUnicode(textPage.get(), k);
    if (!isScalar(u)) {
      continue;
    }
    double left = 0, right = 0, bottom = 0, top = 0;
    // The edges come in the order left, right, bottom, top here, while FPDFText_GetRect below
    // gives left, top, right, bottom.
    if (!api.FPDFText_GetCharBox(textPage.get(), k, &left, &right, &bottom, &top)) {
      continue;
    }
    double originX = 0, originY = 0;
    // A character without an origin is kept, with its baseline at 0.
    if (!api.FPDFText_GetCharOrigin(textPage.get(), k, &originX, &originY)) {
      originY = 0;
    }
    double size = api.FPDFText_GetFontSize(textPage.get(), k);
    PDFCharBox box;
    box.text = utf8Of(u);
    // Edges in reverse order give a width or height of 0, never a negative one.
    box.box = Rect{left, bottom, std::max(0.0, right - left), std::max(0.0, top - bottom)};
    box.baselineY = originY;
    box.fontSize = size > 0 ? size : box.box.height;
    boxes.push_back(std::move(box));
    indices.push_back(k);
  }
  return boxes;
}

// `index` is PDFium's character number, not a position in a box list. The code point is read again
// from PDFium because the box holds it only as UTF-8.
Quad PDFiumTextPageReader::inkOf(const PDFiumAPI& api,
                                 const PDFiumTextPage& textPage,
                                 int index,
                                 const PDFCharBox& box) {
  double originX = 0, originY = 0;
  if (!textPage || !api.FPDFText_GetCharOrigin(textPage.get(), index, &originX, &originY)) {
    return Quad::of(box.box);
  }
  return glyphInkOf(api, textPage.get(), index, api.FPDFText_GetUnicode(textPage.get(), index),
                    box.box, Point{originX, originY});
}

// `first` and `last` are both part of the range, so 4 to 6 asks for 3 characters. The count must
// come before the rectangles: PDFium works them out during FPDFText_CountRects, and
// FPDFText_GetRect only reads them from the text page.
void PDFiumTextPageReader::appendRangeRects(const PDFiumAPI& api,
                                            FPDF_TEXTPAGE textPage,
                                            int first,
                                            int last,
                                            std::vector<Rect>& rects) {
  int count = nonNegative(api.FPDFText_CountRects(textPage, first, last - first + 1));
  for (int j = 0; j < count; ++j) {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!api.FPDFText_GetRect(textPage, j, &left, &top, &right, &bottom)) {
      continue;
    }
    // The smaller edge becomes the origin and the distance the size, whichever way round PDFium
    // gives the edges.
    rects.push_back(Rect{std::min(left, right), std::min(bottom, top), std::abs(right - left),
                         std::abs(top - bottom)});
  }
}

void to_json(nlohmann::json& json, const PDFPageGeometry& geometry) {
  json = nlohmann::json{
      {"media", geometry.media}, {"crop", geometry.crop}, {"rotate", geometry.rotate}};
}

// at() throws on a missing key and get_to on a wrong type. The fields before the failing one have
// been overwritten by then, so a geometry is of no use after an exception.
void from_json(const nlohmann::json& json, PDFPageGeometry& geometry) {
  json.at("media").get_to(geometry.media);
  json.at("crop").get_to(geometry.crop);
  json.at("rotate").get_to(geometry.rotate);
}

std::string PDFiumVerifier::libraryError() {
  return PDFiumLibrary::loadError();
}

std::int64_t PDFiumVerifier::pageCount(const std::filesystem::path& file) {
  // Here and in the operations below the session is declared before the document. Locals are
  // destroyed in reverse, so the document is closed while the session still stands.
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  return document.pageCount();
}

std::vector<std::string> PDFiumVerifier::pageTexts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return texts;
  }
  const int count = document.pageCount();
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A page that cannot be read adds "" rather than nothing, so a text's position remains its
    // page index.
    texts.push_back(pageTextOf(pdfium.api(), document, i));
  }
  return texts;
}

std::vector<std::vector<PDFCharBox>> PDFiumVerifier::charBoxes(const std::filesystem::path& file) {
  std::vector<std::vector<PDFCharBox>> pages;
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return pages;
  }
  const int count = document.pageCount();
  pages.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    pages.push_back(PDFiumTextPageReader::charBoxes(pdfium.api(), document.textPage(i)));
  }
  return pages;
}

void PDFiumVerifier::visitPages(const std::filesystem::path& file,
                                const std::vector<std::int64_t>& pages,
                                const PageVisitor& visit) {
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return;
  }
  const std::int64_t count = document.pageCount();
  for (std::int64_t index : pages) {
    // Tested as 64 bits, before the casts to int below could cut a large index down to a valid
    // one. A page listed twice is visited twice.
    if (index < 0 || index >= count) {
      continue;
    }
    // One text page gives both the text and the boxes.
    const std::string text = pageTextOf(pdfium.api(), document, static_cast<int>(index));
    const std::vector<PDFCharBox> boxes =
        PDFiumTextPageReader::charBoxes(pdfium.api(), document.textPage(static_cast<int>(index)));
    visit(index, text, boxes);
  }
}

// Indexes in `boxPages` that the document does not have are never met by the loop and change
// nothing. The text and boxes handed to `visit` live only for that call, so a visitor must copy
// what it wants to keep.
std::int64_t PDFiumVerifier::visitAllPages(const std::filesystem::path& file,
                                           const std::set<std::int64_t>& boxPages,
                                           const PageVisitor& visit) {
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return 0;
  }
  const int count = document.pageCount();
  const std::vector<PDFCharBox> none;
  for (int index = 0; index < count; ++index) {
    const std::string text = pageTextOf(pdfium.api(), document, index);
    if (boxPages.contains(index)) {
      visit(index, text, PDFiumTextPageReader::charBoxes(pdfium.api(), document.textPage(index)));
    } else {
      visit(index, text, none);
    }
  }
  return count;
}

std::int64_t PDFiumVerifier::visitAllPages(const std::filesystem::path& file,
                                           const std::set<std::int64_t>& boxPages,
                                           const InkPick& pick,
                                           const PageVisitor& visit) {
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return 0;
  }
  const int count = document.pageCount();
  const std::vector<PDFCharBox> none;
  for (int index = 0; index < count; ++index) {
    const std::string text = pageTextOf(pdfium.api(), document, index);
    if (!boxPages.contains(index)) {
      visit(index, text, none);
      continue;
    }
    const PDFiumTextPage& textPage = document.textPage(index);
    std::vector<int> indices;
    std::vector<PDFCharBox> boxes =
        PDFiumTextPageReader::charBoxesWithoutInk(pdfium.api(), textPage, indices);
    // `pick` answers positions in `boxes`, which `indices` turns into PDFium's numbers. Positions
    // past the end are ignored, and one named twice is merely read again.
    for (std::size_t k : pick(index, boxes)) {
      if (k < boxes.size()) {
        boxes[k].ink = PDFiumTextPageReader::inkOf(pdfium.api(), textPage, indices[k], boxes[k]);
      }
    }
    visit(index, text, boxes);
  }
  return count;
}

// Searches the page's text as UTF-16 and turns each match back into a range of PDFium's
// characters. Rectangles are not merged, so terms that overlap on the page give overlapping
// rectangles.
std::vector<Rect> PDFiumVerifier::termRects(const std::filesystem::path& file,
                                            std::int64_t pageIndex,
                                            const std::vector<std::string>& terms) {
  std::vector<Rect> rects;
  PDFiumSession pdfium;
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return rects;
  }
  const PDFiumAPI& api = pdfium.api();
  if (pageIndex < 0 || pageIndex >= document.pageCount()) {
    return rects;
  }
  const PDFiumTextPage& textPage = document.textPage(static_cast<int>(pageIndex));
  if (!textPage) {
    return rects;
  }
  // The searched text: valid scalars only, each code unit mapped to its character index.
  std::u16string text;
  // If character 1 of three is no valid scalar, `map` is {0, 2}. A match over both units then
  // spans characters 0 to 2, the skipped one included.
  std::vector<int> map;
  int count = nonNegative(api.FPDFText_CountChars(textPage.get()));
  for (int k = 0; k < count; ++k) {
    unsigned int u = api.FPDFText_GetUnicode(textPage.get(), k);
    if (isScalar(u)) {
      appendIndexed(u, k, text, map);
    }
  }
  if (map.empty()) {
    return rects;
  }
  for (const std::string& term : terms) {
    if (term.empty()) {
      continue;
    }
    for (const TextMatch& match : TextSearch::find(text, utf8ToUtf16(term))) {
      // A match of length 0 at location 0 would make the index of its last unit below wrap around.
      if (match.length == 0 || match.location + match.length > map.size()) {
        continue;
      }
      int first = map[match.location];
      int last = map[match.location + match.length - 1];
      if (last >= first) {
        PDFiumTextPageReader::appendRangeRects(api, textPage.get(), first, last, rects);
      }
    }
  }
  return rects;
}

std::vector<PDFPageGeometry> PDFiumVerifier::pageGeometries(const std::filesystem::path& file) {
  std::vector<PDFPageGeometry> geometries;
  std::shared_ptr<const QPDFDocument> doc;
  try {
    doc = QPDFDocument::openForReading(file);
  } catch (const QPDFError&) {
    return geometries;
  }
  std::int64_t count = doc->pageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle page = doc->page(i);
    // A page that cannot be fetched adds nothing, so with such a page a position in the result is
    // no longer the page index.
    if (!page) {
      continue;
    }
    PDFPageGeometry geometry;
    geometry.media = boxNumbers(*doc, doc->getInherited(*page, "/MediaBox"))
                         .value_or(std::vector<double>{0, 0, 0, 0});
    // The crop box falls back to the media box as settled above, so when both are missing it is
    // four zeros too.
    geometry.crop = boxNumbers(*doc, doc->getInherited(*page, "/CropBox")).value_or(geometry.media);
    geometry.rotate = rotateValue(*doc, doc->getInherited(*page, "/Rotate"));
    geometries.push_back(std::move(geometry));
  }
  return geometries;
}

}  // namespace velkano
