#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/geometry.h"

namespace velkano {

// One character as PDFium reports it, in page space (PDF user units, y up).
struct PDFCharBox {
  std::string text;  // exactly one Unicode scalar, UTF-8
  Rect box;          // left, bottom, width >= 0, height >= 0
  double baselineY = 0;
  double fontSize = 0;  // PDFium's size, or the box height when PDFium reports <= 0
  // Where the glyph's ink can lie, page space, in the glyph's own direction: the font's
  // ascent-to-descent band over the glyph's advance, united with PDFium's box (GlyphInk).
  // All corners at 0 when it was not read (boxes made by hand): inkQuad() is then the box.
  Quad ink;
  Quad inkQuad() const { return ink == Quad{} ? Quad::of(box) : ink; }
  friend bool operator==(const PDFCharBox&, const PDFCharBox&) = default;
};

// A page's boxes as stored (not normalised) and its /Rotate value.
struct PDFPageGeometry {
  std::vector<double> media;  // four numbers; [0, 0, 0, 0] when missing or malformed
  std::vector<double> crop;   // four numbers; a copy of media when missing or malformed
  std::int64_t rotate = 0;    // as stored, truncated toward zero; 0 when missing
  friend bool operator==(const PDFPageGeometry&, const PDFPageGeometry&) = default;
};

// JSON form: {"media": [...], "crop": [...], "rotate": n}.
void to_json(nlohmann::json& json, const PDFPageGeometry& geometry);
void from_json(const nlohmann::json& json, PDFPageGeometry& geometry);

// The independent reader. Every operation opens the file itself and closes everything
// before it returns; the PDFium ones run under the process-wide PDFium lock. Nothing here
// throws: a file that cannot be loaded gives 0 or empty results.
struct PDFiumVerifier {
  // Number of pages; 0 when PDFium cannot load the file.
  static std::int64_t pageCount(const std::filesystem::path& file);
  // One text per page ("" for a page that cannot be read); empty when the file cannot be
  // loaded.
  static std::vector<std::string> pageTexts(const std::filesystem::path& file);
  // One list per page, in PDFium's character order; empty when the file cannot be loaded.
  static std::vector<std::vector<PDFCharBox>> charBoxes(const std::filesystem::path& file);
  // A page's index (0-based), its text and its boxes, exactly as pageTexts and charBoxes
  // give them for that page.
  using PageVisitor = std::function<
      void(std::int64_t pageIndex, const std::string& text, const std::vector<PDFCharBox>& boxes)>;
  // Loads the file once and hands each listed page to `visit`, in the order listed, holding
  // one page's results at a time. Indexes outside the document are skipped; nothing is
  // visited when the file cannot be loaded. `visit` runs under the PDFium lock and must not
  // use PDFium itself.
  static void visitPages(const std::filesystem::path& file,
                         const std::vector<std::int64_t>& pages,
                         const PageVisitor& visit);
  // Loads the file once and hands every page to `visit` in page order, with the boxes only
  // of the pages listed in `boxPages` (the others get an empty list, their text as
  // pageTexts gives it). Answers the page count as pageCount does; nothing is visited when
  // the file cannot be loaded. `visit` runs under the PDFium lock and must not use PDFium.
  static std::int64_t visitAllPages(const std::filesystem::path& file,
                                    const std::set<std::int64_t>& boxPages,
                                    const PageVisitor& visit);
  // From one page's characters, read without their ink, the positions of those whose ink is
  // wanted. Runs under the PDFium lock and must not use PDFium.
  using InkPick = std::function<std::vector<std::size_t>(std::int64_t pageIndex,
                                                         const std::vector<PDFCharBox>& boxes)>;
  // visitAllPages with the ink of only the characters `pick` names (the others' ink is all 0,
  // so that inkQuad() gives their box): reading the ink takes the most time of the boxes.
  static std::int64_t visitAllPages(const std::filesystem::path& file,
                                    const std::set<std::int64_t>& boxPages,
                                    const InkPick& pick,
                                    const PageVisitor& visit);
  // The rectangles of every occurrence of every term on one page (0-based), term by term.
  static std::vector<Rect> termRects(const std::filesystem::path& file,
                                     std::int64_t pageIndex,
                                     const std::vector<std::string>& terms);
  // Page boxes and rotation through qpdf, one per readable page; empty when qpdf cannot
  // open the file.
  static std::vector<PDFPageGeometry> pageGeometries(const std::filesystem::path& file);
  // Why PDFium cannot be used in this process (naming the library path); "" when it can.
  // Empty results from the operations above prove nothing unless this is "".
  static std::string libraryError();
};

}  // namespace velkano
