/*
 * Builds small test PDFs in memory: a document is created around one font, images, forms and pages
 * are added to it, and build() joins the pages under a page tree and catalog. The constructor adds
 * the font first, so its object number is ready when a form or page names it as /F1. For the
 * composite fonts one character-to-code mapping feeds the shown text, the /W widths and the
 * ToUnicode map, which keeps the three in step. Images and forms come back as object numbers,
 * which the caller passes to addPage() as resource entries. build() comes last, since it turns the
 * pages collected so far into page objects.
 */
#pragma once

// Documents for the Precision pass tests: pages drawn with one font of a chosen kind (a
// standard font, embedded simple TrueType, CID TrueType, simple CFF, CID-keyed CFF),
// gray images, CCITT images and scanned pages with an invisible OCR layer.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "precision/font_test_support.h"
#include "region/region_text_support.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

// Absolute paths on a Linux system. The kinds that embed a font read these files at run time, so
// the tests need them installed; standard14 needs neither.
inline const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kNimbusSans =
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The two TrueType kinds share the DejaVu file and the two CFF kinds the Nimbus file. The cid
// kinds write two-byte codes, the others one byte per character.
enum class FontKind { standard14, trueType, cidTrueType, simpleCFF, cidCFF };

inline const char* fontKindName(FontKind kind) {
  switch (kind) {
    case FontKind::standard14:
      return "standard14";
    case FontKind::trueType:
      return "trueType";
    case FontKind::cidTrueType:
      return "cidTrueType";
    case FontKind::simpleCFF:
      return "simpleCFF";
    case FontKind::cidCFF:
      return "cidCFF";
  }
  return "";
}

// The font file a kind embeds; "" when none is needed.
inline std::string fontFileOf(FontKind kind) {
  if (kind == FontKind::trueType || kind == FontKind::cidTrueType) {
    return kDejaVu;
  }
  if (kind == FontKind::simpleCFF || kind == FontKind::cidCFF) {
    return kNimbusSans;
  }
  return "";
}

// Glyph index of a BMP code point in a TrueType program's (3, 1) format 4 cmap; 0 when
// the program has none.
inline unsigned glyphIndexOf(const std::string& ttf, unsigned codePoint) {
  const std::string cmap = fonttest::tableOf(ttf, "cmap");
  // The table count sits in bytes 2 and 3, so anything shorter has no usable header.
  if (cmap.size() < 4) {
    return 0;
  }
  const unsigned tables = fonttest::be16(cmap, 2);
  for (unsigned t = 0; t < tables; ++t) {
    // Encoding records follow the 4-byte header, 8 bytes each: platform, encoding, then a 32-bit
    // subtable offset. Record 1 starts at byte 12.
    const std::size_t entry = 4 + 8 * t;
    if (fonttest::be16(cmap, entry) != 3 || fonttest::be16(cmap, entry + 2) != 1) {
      continue;
    }
    // The offset counts from the start of the cmap table, so it indexes the string directly.
    const std::size_t sub = fonttest::be32(cmap, entry + 4);
    if (fonttest::be16(cmap, sub) != 4) {
      continue;
    }
    // Format 4 stores twice the segment count, hence the halving.
    const unsigned segments = fonttest::be16(cmap, sub + 6) / 2;
    // Four parallel arrays follow the 14-byte header, two bytes per segment; the extra 2 skips the
    // padding after the end codes. With 3 segments they start at sub + 14, + 22, + 28 and + 34.
    const std::size_t ends = sub + 14, starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (unsigned s = 0; s < segments; ++s) {
      const unsigned end = fonttest::be16(cmap, ends + 2 * s);
      const unsigned start = fonttest::be16(cmap, starts + 2 * s);
      if (codePoint > end || codePoint < start) {
        continue;
      }
      const unsigned delta = fonttest::be16(cmap, deltas + 2 * s);
      const unsigned offset = fonttest::be16(cmap, offsets + 2 * s);
      // Without a range offset the glyph is code plus delta modulo 65536: code 65 with delta 65507
      // gives 36.
      if (offset == 0) {
        return (codePoint + delta) & 0xFFFF;
      }
      // A range offset counts bytes from its own place in the offsets array, so that place is part
      // of the sum.
      const unsigned glyph =
          fonttest::be16(cmap, offsets + 2 * s + offset + 2 * (codePoint - start));
      // Glyph 0 means missing and has to stay 0; adding the delta would turn it into an unrelated
      // glyph.
      return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
    }
  }
  return 0;
}

// A PDF built page by page. Text is shown with /F1 of the chosen kind, 14 pt.
class PassDocument {
 public:
  // The font is added in the body because addFont() uses fontBytes_, which is declared after font_
  // and would not exist yet in font_'s initialiser.
  explicit PassDocument(FontKind kind = FontKind::standard14) : kind_(kind) { font_ = addFont(); }

  // A show operand for `text` (ASCII) in this document's font.
  std::string shown(const std::string& text) const {
    // Identity-H reads two bytes per code, so each character becomes four hex digits: "A" in
    // cidCFF gives <0041>.
    if (kind_ == FontKind::cidTrueType || kind_ == FontKind::cidCFF) {
      std::string hex = "<";
      for (char c : text) {
        hex += hex4(code(static_cast<unsigned char>(c)));
      }
      return hex + ">";
    }
    std::string literal = "(";
    for (char c : text) {
      // A bare parenthesis or backslash could end or alter the literal string, so each gets a
      // backslash in front.
      if (c == '(' || c == ')' || c == '\\') {
        literal += '\\';
      }
      literal += c;
    }
    return literal + ")";
  }

  // One line of text at (x, y).
  std::string line(double x,
                   double y,
                   const std::string& text,
                   const std::string& mode = "0") const {
    // The mode is the text rendering mode; "3" draws invisible text, as an OCR layer needs. BT
    // resets the text matrix, so Td counts from the origin and not from the previous line.
    return "BT /F1 14 Tf " + mode + " Tr " + num(x) + " " + num(y) + " Td " + shown(text) +
           " Tj ET\n";
  }

  // An 8-bit gray image of w x h samples of one value, unfiltered.
  int addGrayImage(int w, int h, unsigned char value) {
    return builder_.addStream(
        "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
            std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
        std::string(static_cast<std::size_t>(w * h), static_cast<char>(value)));
  }
  // A CCITT G4 image (the bytes are never decoded by the pass).
  int addCCITTImage(int w, int h) {
    // /K -1 selects Group 4. /Columns has to repeat the width because the filter otherwise assumes
    // 1728.
    return builder_.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                  " /Height " + std::to_string(h) +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter "
                                  "/CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                                  std::to_string(w) + " >>",
                              std::string(64, '\0'));
  }
  // The form carries the font in its own resources, so text from line() works inside it whatever
  // page draws it.
  int addForm(const std::string& content, const std::string& bbox = "[0 0 612 792]") {
    return builder_.addStream("/Type /XObject /Subtype /Form /BBox " + bbox +
                                  " /Resources << /Font << /F1 " + PdfBuilder::ref(font_) +
                                  " >> >>",
                              content);
  }

  // `xobjects` are "/Name N 0 R" entries; `extraResources` further resource entries
  // ("/Properties << ... >>").
  void addPage(const std::string& content,
               const std::string& xobjects = "",
               const std::string& extraResources = "") {
    std::string resources = "<< /Font << /F1 " + PdfBuilder::ref(font_) + " >>";
    if (!xobjects.empty()) {
      resources += " /XObject << " + xobjects + " >>";
    }
    if (!extraResources.empty()) {
      resources += " " + extraResources;
    }
    // The content stream is stored now, but the page dictionary waits for build(), which knows the
    // page tree's number for /Parent.
    pages_.push_back({builder_.addStream("", content), resources + " >>"});
  }

  // Pages and page tree refer to each other, so the tree's number is reserved first and its
  // dictionary set once /Kids is complete. Without pages, /Kids is empty and /Count is 0.
  std::string build() {
    int pagesObject = builder_.reserve();
    std::string kids;
    for (const auto& [contents, resources] : pages_) {
      kids +=
          PdfBuilder::ref(builder_.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObject) +
                                       " /MediaBox [0 0 612 792] /Resources " + resources +
                                       " /Contents " + PdfBuilder::ref(contents) + " >>")) +
          " ";
    }
    builder_.set(pagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(pages_.size()) + " >>");
    return builder_.build(
        builder_.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObject) + " >>"));
  }

  PdfBuilder& builder() { return builder_; }
  int font() const { return font_; }

 private:
  // Six significant digits without trailing zeros: 72.0 becomes 72. Nonzero sizes under 0.0001 or
  // from a million up would get an exponent, which PDF numbers do not allow, so keep to page-sized
  // values.
  static std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
  }
  static std::string hex4(unsigned v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", v & 0xFFFF);
    return buffer;
  }
  // The character code of an ASCII character: a glyph index for CID TrueType (Identity-H
  // with the identity CIDToGIDMap), the character itself otherwise.
  unsigned code(unsigned char c) const {
    if (kind_ == FontKind::cidTrueType) {
      return glyphIndexOf(fontBytes(), c);
    }
    return c;
  }
  // Reads the file on first use and keeps it; the cache is mutable so that const methods such as
  // shown() can fill it. For standard14 it stays empty.
  const std::string& fontBytes() const {
    if (fontBytes_.empty() && !fontFileOf(kind_).empty()) {
      fontBytes_ = fonttest::readBytes(fontFileOf(kind_));
    }
    return fontBytes_;
  }

  // Gives 95 widths in thousandths of the font size, fixed here and not read from the font: at 14
  // pt a space advances 3.892 pt, any other character 8.4 pt.
  std::string simpleWidths() const {
    std::string widths;
    for (int c = 32; c <= 126; ++c) {
      widths += c == 32 ? "278 " : "600 ";
    }
    return "/FirstChar 32 /LastChar 126 /Widths [" + widths + "]";
  }

  // Every code of the ASCII range, space 278 and the rest 600, as simple fonts have them.
  std::string cidWidths() {
    // Keyed by code, so each code gets one entry; if characters share a glyph, the last one sets
    // the width. For cidCFF the list starts 32 [278] 33 [600].
    std::map<unsigned, unsigned> widths;
    for (unsigned c = 32; c <= 126; ++c) {
      widths[code(static_cast<unsigned char>(c))] = c == 32 ? 278 : 600;
    }
    std::string w = "[";
    for (const auto& [cid, width] : widths) {
      w += std::to_string(cid) + " [" + std::to_string(width) + "] ";
    }
    return w + "]";
  }

  // Maps the codes that shown() writes back to their characters, so that text extraction can read
  // them.
  std::string toUnicode() {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::vector<std::string> entries;
    for (unsigned c = 32; c <= 126; ++c) {
      // Code 0 is the missing glyph; listing it would tie one code to several characters.
      if (code(static_cast<unsigned char>(c)) != 0) {
        entries.push_back("<" + hex4(code(static_cast<unsigned char>(c))) + "> <" + hex4(c) + ">");
      }
    }
    // A bfchar block may hold at most 100 entries. The 95 characters here fit in one, and a wider
    // range would be split.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
      std::size_t n = std::min<std::size_t>(100, entries.size() - i);
      map += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        map += entries[k] + "\n";
      }
      map += "endbfchar\n";
    }
    return map + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  }

  // fileKey has to suit the embedded program: /FontFile2 for TrueType, /FontFile3 for CFF. The
  // metrics are the same fixed values for both fonts.
  int descriptor(const std::string& name, const std::string& fileKey, int file) {
    return builder_.add("<< /Type /FontDescriptor /FontName /" + name +
                        " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                        "/Descent -236 /CapHeight 729 /StemV 80 " +
                        fileKey + " " + PdfBuilder::ref(file) + " >>");
  }

  // Adds the program, the descriptor and the font dictionary in that order, as each refers to the
  // one before by number. Returns the dictionary for /F1, which is the Type0 font for the cid
  // kinds.
  int addFont() {
    switch (kind_) {
      case FontKind::standard14:
        return builder_.add(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
      case FontKind::trueType: {
        int file =
            builder_.addStream("/Length1 " + std::to_string(fontBytes().size()), fontBytes());
        return builder_.add(
            "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " +
            simpleWidths() + " /FontDescriptor " +
            PdfBuilder::ref(descriptor("DejaVuSans", "/FontFile2", file)) + " >>");
      }
      case FontKind::simpleCFF: {
        // /Type1C stands for bare CFF data, so only that table is taken out of the OpenType file.
        int file = builder_.addStream("/Subtype /Type1C", fonttest::tableOf(fontBytes(), "CFF "));
        return builder_.add(
            "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
            "/WinAnsiEncoding " +
            simpleWidths() + " /FontDescriptor " +
            PdfBuilder::ref(descriptor("NimbusSans-Regular", "/FontFile3", file)) + " >>");
      }
      case FontKind::cidTrueType:
      case FontKind::cidCFF: {
        // CIDFontType2 takes an Identity /CIDToGIDMap, which makes the CID the glyph index; code()
        // returns glyph indices for that kind to match.
        const bool trueType = kind_ == FontKind::cidTrueType;
        int file = trueType ? builder_.addStream("/Length1 " + std::to_string(fontBytes().size()),
                                                 fontBytes())
                            : builder_.addStream("/Subtype /CIDFontType0C",
                                                 fonttest::tableOf(fontBytes(), "CFF "));
        int desc = descriptor(trueType ? "DejaVuSans" : "NimbusSans-Regular",
                              trueType ? "/FontFile2" : "/FontFile3", file);
        int cid = builder_.add(
            std::string("<< /Type /Font /Subtype ") +
            (trueType ? "/CIDFontType2 /CIDToGIDMap /Identity" : "/CIDFontType0") + " /BaseFont /" +
            (trueType ? "DejaVuSans" : "NimbusSans-Regular") +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 "
            "/W " +
            cidWidths() + " /FontDescriptor " + PdfBuilder::ref(desc) + " >>");
        int unicode = builder_.addStream("", toUnicode());
        return builder_.add(std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") +
                            (trueType ? "DejaVuSans" : "NimbusSans-Regular") +
                            " /Encoding /Identity-H /DescendantFonts [" + PdfBuilder::ref(cid) +
                            "] /ToUnicode " + PdfBuilder::ref(unicode) + " >>");
      }
    }
    return 0;
  }

  FontKind kind_;
  PdfBuilder builder_;
  int font_ = 0;
  mutable std::string fontBytes_;
  // The content stream's object number and the finished /Resources text, in page order.
  std::vector<std::pair<int, std::string>> pages_;
};

// A rectangle selection from normalised coordinates (origin top left of the page).
inline RegionSelection regionAt(std::int64_t page, double x, double y, double w, double h) {
  // The second corner is origin plus size: x 0.1, y 0.2, w 0.3, h 0.1 spans (0.1, 0.2) to (0.4,
  // 0.3).
  return RegionSelection::rectangle(page, Point{x, y}, Point{x + w, y + h}, std::nullopt, true,
                                    false);
}

}  // namespace velkano::testing
