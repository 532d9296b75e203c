#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "platform/rgba_canvas.h"

namespace velkano {

// A rectangle of whole pixels: columns [x, x + width), rows [y, y + height), rows counted
// from the top.
struct PixelWindow {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelWindow&, const PixelWindow&) = default;
};

// What to load of one page of one of the visited files.
struct PDFiumShownPageRequest {
  std::size_t file = 0;  // index into the visited files
  std::int64_t pageIndex = 0;
  Rect media;              // the page's media box in page space (as qpdf reads it)
  double scale = 1;        // pixels per point
  bool charBoxes = false;  // the characters, as PDFiumVerifier::charBoxes gives them
  bool charInk = true;     // with their ink (PDFCharBox::ink); else all 0, which is faster
};

// One page loaded as a viewer shows it: its own /Rotate applied, over its media box (the crop
// box is set to the media box in memory, so that content outside the crop box is drawn too),
// at the request's scale. PDFium itself maps page points to the pixels it draws
// (FPDF_PageToDevice), so a page-space box lands where the page's content is drawn whatever
// the rotation and wherever the media box lies. Valid only inside the visit that hands it
// out; its methods call PDFium under the visit's lock.
class PDFiumShownPage {
 public:
  // `shared`: the page belongs to a read scope (PDFiumTextPages::keptPage) and `page` does not
  // own it; what this page changes on it (its crop box, its text's render modes) is put back
  // when this one goes, so that the scope's other readers find it as loaded. `text`, when
  // given and loaded, is the page's text page as the scope keeps it: the characters are read
  // from it rather than from a text page loaded again.
  PDFiumShownPage(const PDFiumSession& pdfium,
                  PDFiumPage page,
                  const PDFiumShownPageRequest& request,
                  bool shared = false,
                  const PDFiumTextPage* text = nullptr);
  ~PDFiumShownPage();
  PDFiumShownPage(const PDFiumShownPage&) = delete;
  PDFiumShownPage& operator=(const PDFiumShownPage&) = delete;
  PDFiumShownPage(PDFiumShownPage&& other) noexcept;
  PDFiumShownPage& operator=(PDFiumShownPage&&) = delete;

  // False when the file or the page could not be loaded, or the page has no size that can be
  // drawn at the scale; nothing below works then.
  bool loaded() const { return loaded_; }
  std::int64_t pageIndex() const { return pageIndex_; }
  // The whole page in pixels, as displayed (width and height swapped at 90 and 270 degrees).
  PixelSize size() const { return size_; }
  // Where a page-space point lands: pixels from the top-left corner of the whole page, x to
  // the right, y down, to 1/16 pixel. Absent for a point too far off the page to map.
  std::optional<Point> pixelOf(Point pagePoint) const;
  // Draws `window` of the whole page (clipped to the page) into `canvas`, reset to the
  // window's size and white first; annotations are not drawn. False when nothing could be
  // drawn (the canvas is then empty).
  bool draw(const PixelWindow& window, RgbaCanvas& canvas) const;
  // From here on the page is drawn without the glyphs of its text, in its forms too: filled
  // or stroked text becomes invisible, text that also clips keeps only its clip.
  void hideText();
  // The page's characters when the request asked for them.
  const std::vector<PDFCharBox>& charBoxes() const { return charBoxes_; }
  // Whether the page draws an image, in its forms too.
  bool drawsImage() const { return drawsImage_; }

 private:
  friend struct PDFiumShownPages;
  // Puts back what this page changed on a shared page.
  void restore();
  const PDFiumSession* pdfium_ = nullptr;
  PDFiumPage page_;
  bool shared_ = false;
  // On a shared page: the crop box it had (when it had one) and the text objects hidden, with
  // their render modes before.
  bool hadCropBox_ = false;
  float cropBox_[4] = {0, 0, 0, 0};
  std::vector<std::pair<FPDF_PAGEOBJECT, int>> hiddenModes_;
  std::int64_t pageIndex_ = 0;
  PixelSize size_;
  bool loaded_ = false;
  bool drawsImage_ = false;
  std::vector<PDFCharBox> charBoxes_;
};

// Visits pages of several files as they are shown. Inside a PDFiumReadScope, a page the scope
// keeps loaded is drawn from there (when it draws no image and its crop box can be put back
// as it was), its characters read from the scope's text page; the others come from each file loaded
// once for the visit (again after every kPagesPerLoad pages with images taken from it, since PDFium
// keeps the data of every image it drew until its document closes). Each group's pages are loaded
// together and closed after the visitor returns. The visitor runs under the PDFium lock: it may use
// the pages it is given but must not call into PDFium otherwise (PDFiumVerifier and friends
// included). An exception from the visitor ends the visit.
struct PDFiumShownPages {
  static constexpr int kPagesPerLoad = 8;

  using GroupVisitor = std::function<void(std::size_t group, std::vector<PDFiumShownPage>& pages)>;
  static void visitGroups(const std::vector<std::filesystem::path>& files,
                          const std::vector<std::vector<PDFiumShownPageRequest>>& groups,
                          const GroupVisitor& visit);
};

}  // namespace velkano
