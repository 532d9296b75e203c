#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "platform/rgba_canvas.h"

namespace velkano {

// How one page is drawn. The loaded page (in memory only) gets rotation 0 and its crop box
// set to `media`; page point (x, y) then lands at column (x - media.minX) * scale,
// (y - media.minY) * scale above the canvas's bottom row. Annotations and form fields are not
// drawn. The caller chooses the pixel size (RgbaCanvas::scaledSize gives the usual rules).
struct PDFiumRenderSpec {
  Rect media;        // the page's media box in page space
  double scale = 1;  // pixels per point
  PixelSize size;    // the canvas size in pixels

  // Page space to the canvas's drawing space (origin at the bottom-left corner, y up, one unit
  // per pixel): where the render puts every page point, for marks painted over it.
  AffineTransform pageToCanvas() const {
    const Rect box = media.standardized();
    return AffineTransform{scale, 0, 0, scale, -scale * box.minX(), -scale * box.minY()};
  }
};

// Where page points land in a bitmap: pixel = pageToPixel.apply(page point), with pixel
// rows counted from the top. Only pixels inside `clip` (pixel space) are drawn.
struct PDFiumDrawSpec {
  Rect media;  // the page's media box in page space
  AffineTransform pageToPixel;
  Rect clip;                 // in pixels; the whole bitmap when null
  bool annotations = false;  // draw annotation appearances (FPDF_ANNOT), as viewers do
  // With the document's form-fill environment, the form fields (widget annotations) are
  // drawn over the page as well, with their values (FPDF_FFLDraw), as viewers do; only for
  // a transform that scales and turns by quarter turns.
  FPDF_FORMHANDLE form = nullptr;
};

// Where FPDF_FFLDraw lays a page (rotation 0, crop = media) for a page-to-pixel transform:
// the device rectangle in whole pixels and the quarter turn; none when the transform is not
// a scale with a quarter turn.
struct PDFiumFormPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int rotate = 0;  // quarter turns clockwise
  friend bool operator==(const PDFiumFormPlacement&, const PDFiumFormPlacement&) = default;
};

// What to read from one page of one of the visited files.
struct PDFiumPageRequest {
  std::size_t file = 0;  // index into the visited files
  std::int64_t pageIndex = 0;
  bool charBoxes = false;  // the characters, as PDFiumVerifier::charBoxes gives them
  // Terms found case-insensitively (FPDFText_FindStart, flags 0) in this page's text.
  std::vector<std::string> findTerms;
  std::optional<PDFiumRenderSpec> render;
  // Inside a PDFiumReadScope, a drawing asked for again by a later step of the run: `keep`
  // keeps a copy of the drawn page (PDFiumKeptRenders) for a later request of the same page
  // and render spec of a file with the same bytes; `reuse` is handed that copy instead of a
  // new drawing, which then goes (or draws as usual when nothing is kept). Outside a scope
  // both draw as usual.
  enum class Kept { none, keep, reuse };
  Kept kept = Kept::none;
};

enum class PDFiumPageStatus {
  ok,                 // everything asked for was read (a page without text gives no boxes)
  documentNotLoaded,  // PDFium cannot load the file
  pageNotLoaded,      // the index is outside the document, or the page cannot be loaded
  renderFailed,       // the bitmap could not be made; boxes and rectangles were still read
};

// The content of one requested page.
struct PDFiumPageContent {
  std::size_t file = 0;
  std::int64_t pageIndex = 0;
  PDFiumPageStatus status = PDFiumPageStatus::documentNotLoaded;
  std::int64_t documentPageCount = 0;  // pages of the file as PDFium counts them; 0 unloaded
  std::vector<PDFCharBox> charBoxes;
  // One rectangle per match of each find term, term by term in page order: the union of the
  // match's text rectangles in page space.
  std::vector<Rect> findRects;
  // The rendered page (RGBA, opaque, top row first) when a render was asked for and status
  // is ok; empty otherwise. The visitor may paint into it or move it away.
  RgbaCanvas canvas;
};

// Reads and draws pages with PDFium. Each call loads every file once and holds one group of
// pages at a time; the visitor runs under the PDFium lock and must not call into PDFium
// (PDFiumVerifier and friends included). An exception from the visitor ends the visit.
// PDFium keeps the data of every image it has drawn until its document is closed (a scanned
// page holds megabytes), so a file is loaded again after every kRendersPerLoad pages drawn
// from it; the visitor sees no difference.
struct PDFiumRenderer {
  static constexpr int kRendersPerLoad = 8;

  // One call per group, in order, with one content per request of the group (same order).
  using GroupVisitor =
      std::function<void(std::size_t group, std::vector<PDFiumPageContent>& pages)>;
  static void visitGroups(const std::vector<std::filesystem::path>& files,
                          const std::vector<std::vector<PDFiumPageRequest>>& groups,
                          const GroupVisitor& visit);

  // One file, one page per call, in the order requested (`file` of each request ignored).
  using PageVisitor = std::function<void(PDFiumPageContent& page)>;
  static void visitPages(const std::filesystem::path& file,
                         const std::vector<PDFiumPageRequest>& requests,
                         const PageVisitor& visit);

  // Draws a loaded page into `canvas` (already sized; its pixels are drawn over, so the
  // caller fills the background). The page gets rotation 0 and crop = media in memory.
  // False when the bitmap cannot be made or the transform is unusable. Inside the session.
  static bool draw(const PDFiumSession& pdfium,
                   const PDFiumPage& page,
                   const PDFiumDrawSpec& spec,
                   RgbaCanvas& canvas);

  static std::optional<PDFiumFormPlacement> formPlacement(const Rect& media,
                                                          const AffineTransform& pageToPixel);
};

}  // namespace velkano
