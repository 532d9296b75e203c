#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"

namespace velkano {

// One shape a page's marks must cover: a closed polygon in page space.
struct ProofShape {
  enum class Kind {
    hit,      // a hit's glyph box: shows the text style's mark
    touched,  // the box of a character a region touches: the style's mark, or image fill
    region,   // a drawn region: its fill, and the style's marks over the text in it
  };
  std::vector<Point> points;
  Kind kind = Kind::hit;
};

// What one page of an export must show covered.
struct ProofPage {
  std::int64_t pageIndex = 0;  // 0-based, the same page in input and output
  std::vector<ProofShape> shapes;
  // Hits of the run's terms in the input's text of this page: a page with hits and no hit
  // shape has nothing that could prove them covered, and fails.
  std::int64_t hitsInInput = 0;
  // Further shapes made from the input page's characters (the hits' glyph boxes, the
  // characters a region touches), read while the page is loaded to be drawn; none when
  // empty. It must not use PDFium.
  std::function<std::vector<ProofShape>(const std::vector<PDFCharBox>&)> fromCharacters;
  bool charactersWithInk = false;  // fromCharacters needs the glyphs' ink (PDFCharBox::ink)
};

// The pixel proof of an export: every shape of every page is found on renders of the input
// and of the output and judged by MarkCoverage. Pages are drawn by PDFium as a viewer shows
// them (their rotation applied, over the media box) at `scale`, and the shapes are mapped to
// pixels by PDFium's own layout of that page, not by the transform the Strict painter used;
// only windows around the shapes are drawn. Never throws.
struct PixelProof {
  static constexpr double defaultScale = 2.0;  // pixels per point, as the pixel check

  enum class Marking {
    painted,  // Strict: the marks were painted over the rendered page
    removed,  // Precision: glyphs were deleted from the content, bars or outlines drawn over
  };

  struct Request {
    std::filesystem::path input;
    std::filesystem::path output;
    std::vector<ProofPage> pages;
    Marking marking = Marking::painted;
    TextRedactionStyle style = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;
    double scale = defaultScale;
  };

  // The outcome of one page. `detail` is one of the codes below.
  struct PageResult {
    std::int64_t pageIndex = 0;
    std::int64_t boxes = 0;        // shapes with at least one pixel judged
    std::int64_t failedBoxes = 0;  // of those, the ones left uncovered
    std::string detail;
    bool passed() const { return detail == kCovered; }
    friend bool operator==(const PageResult&, const PageResult&) = default;
  };
  static constexpr const char* kCovered = "covered";
  static constexpr const char* kInkUncovered = "ink_uncovered";  // a shape failed
  static constexpr const char* kNoMark = "no_mark";              // hits, but no hit shape
  static constexpr const char* kRenderFailed = "render_failed";  // a page could not be drawn
  static constexpr const char* kPageSizeDiffers = "page_size_differs";

  // One result per requested page, in request order.
  static std::vector<PageResult> prove(const Request& request);

  // The mark colours a shape of `kind` may show (before the uncovered page, in the removed
  // marking).
  static std::vector<std::array<std::uint8_t, 3>> markColours(ProofShape::Kind kind,
                                                              Marking marking,
                                                              TextRedactionStyle style,
                                                              BarTone barTone,
                                                              ImageFillColor imageFill);
};

}  // namespace velkano
