#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/page_geometry.h"
#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "platform/rgba_canvas.h"
#include "raster/redaction_result.h"

namespace velkano {

// The "Strict" fallback: every target page is rendered at `dpi`, the marked areas are painted
// over the bitmap, and the page is rebuilt in place in the input's own document as that
// image alone; every other page stays as it is. The document is then scrubbed and written
// whole to the output, or nothing is written. Both operations throw only RedactionError.
struct StrictRedactor {
  static constexpr double kDefaultDPI = 200;

  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;
  using BoxesByPage = std::map<std::int64_t, std::vector<Rect>>;
  using QuadsByPage = std::map<std::int64_t, std::vector<Quad>>;

  // Terms (0-based page -> terms as entered) and the included, usable selections.
  // `presetBoxes` (page-space boxes) replaces the term search of every page it names: its
  // boxes, even none, are painted as that page's text boxes. Annotations, forms and the
  // document information survive on the other pages only with keepAnnotationsAndForms.
  static RedactionResult redactCombined(const std::filesystem::path& input,
                                        const std::filesystem::path& output,
                                        const TermsByPage& termsByPage,
                                        const std::vector<RegionSelection>& selections,
                                        TextRedactionStyle style,
                                        BarTone barTone,
                                        bool keepAnnotationsAndForms,
                                        double dpi = kDefaultDPI,
                                        const std::optional<BoxesByPage>& presetBoxes = {});

  // Regions only: every usable selection counts, included or not.
  static RedactionResult redactRegions(const std::filesystem::path& input,
                                       const std::filesystem::path& output,
                                       const std::vector<RegionSelection>& selections,
                                       TextRedactionStyle style,
                                       BarTone barTone,
                                       bool keepAnnotationsAndForms,
                                       double dpi = kDefaultDPI);

  // --- Steps ---

  // Time spent per stage (seconds), for the benchmark.
  struct StageTimes {
    double render = 0;  // PDFium: char boxes, find, drawing
    double paint = 0;   // marks on the canvas
    double encode = 0;  // handing pages to the spool (waiting while its threads deflate)
    double write = 0;   // building the pages, scrub and qpdf write
  };

  // What to rasterize, as the operations were given it.
  struct Plan {
    TermsByPage terms;                        // none for regions only
    std::vector<RegionSelection> selections;  // all of them, usable or not
    bool regionsOnly = false;  // every usable selection counts; region painting order
    std::optional<BoxesByPage> presetBoxes;
    // Page-space areas where a page draws a term that PDFium's page text does not hold (found
    // by decoding the page's tiling patterns and Type 3 glyph procedures); painted as term
    // marks beside the hits, their pages rasterized. Pages outside the document are ignored.
    QuadsByPage drawnAreas;
  };

  // Does the work of both operations.
  static RedactionResult rasterizePages(const std::filesystem::path& input,
                                        const std::filesystem::path& output,
                                        const Plan& plan,
                                        TextRedactionStyle style,
                                        BarTone barTone,
                                        bool keepAnnotationsAndForms,
                                        double dpi,
                                        StageTimes* times = nullptr);

  // The non-empty terms of pages 0 <= page < pageCount; pages left without a term dropped.
  static TermsByPage usableTermsByPage(const TermsByPage& termsByPage, std::int64_t pageCount);
  // Usable selections (included ones only when `includedOnly`) on pages of the document,
  // grouped by page in their order.
  static std::map<std::int64_t, std::vector<RegionSelection>> selectionsWithinDocument(
      const std::vector<RegionSelection>& selections,
      std::int64_t pageCount,
      bool includedOnly);

  // One target page as the painters see it: its geometry, the render scale and what PDFium
  // read from it.
  struct PageInput {
    PageGeometry geometry{Rect{}, Rect{}, 0};
    double scale = 1;
    std::vector<PDFCharBox> charBoxes;
    std::vector<RegionSelection> selections;
    std::vector<Rect> textBoxes;  // preset boxes, page space
    // The line quadrilaterals of every term hit (HitGlyphs::lines), page space.
    std::vector<Quad> textQuads;
    // The page's drawn areas (Plan::drawnAreas), page space, painted like the hits.
    std::vector<Quad> drawnAreas;
    std::vector<Rect> findBoxes;  // case-insensitive find rectangles, page space
    // Page space to the canvas's drawing space; the render's own (PDFiumRenderSpec::
    // pageToCanvas) when set, else made from the media box and the scale the same way.
    std::optional<AffineTransform> pageToCanvas;
  };

  // Every term mark is grown by this many raster pixels on each side beyond the glyphs' ink
  // area, so that a pixel the render touched with the edge of a glyph is covered too.
  static constexpr double kMarkMarginPixels = 2.5;

  // Paint the marks over a rendered page (the canvas holds the page, drawn as
  // PDFiumRenderer draws it): per selection its polygon and the characters it touches in
  // white, then the text boxes and text quadrilaterals (or the find boxes when there are
  // none), the drawn areas, then bars or outlines over the lines of all touched characters
  // together. Text marks are mapped to the canvas first and grown there by kMarkMarginPixels.
  static void renderCombinedPage(RgbaCanvas& canvas,
                                 const PageInput& page,
                                 TextRedactionStyle style,
                                 BarTone barTone);
  // Regions only: each selection's lines are marked right after its own white fills.
  static void renderRegionPage(RgbaCanvas& canvas,
                               const PageInput& page,
                               TextRedactionStyle style,
                               BarTone barTone);
};

}  // namespace velkano
