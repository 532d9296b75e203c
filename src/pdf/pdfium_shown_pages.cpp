#include "pdf/pdfium_shown_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pdf/pdfium_text_page.h"

namespace velkano {

namespace {

// FPDF_PageToDevice answers whole pixels; it maps onto a page this many times larger, so
// that a point lands to 1/16 of a pixel.
constexpr int kSubpixels = 16;
// Forms inside forms deeper than this are left as they are (PDFium draws fewer levels).
constexpr int kMaxFormDepth = 32;

struct LoadedFile {
  PDFiumDocument document;
  int pagesTaken = 0;  // pages with images loaded since the document was loaded
};

void load(const PDFiumSession& pdfium, const std::filesystem::path& path, LoadedFile& file) {
  file.document.reset();
  file.document = pdfium.loadDocument(path);
  file.pagesTaken = 0;
}

// Text objects filled or stroked become invisible; those that also clip keep only the clip.
void hideTextObjects(const PDFiumAPI& api, FPDF_PAGEOBJECT object, int depth) {
  const int type = api.FPDFPageObj_GetType(object);
  if (type == FPDF_PAGEOBJ_TEXT) {
    const int mode = api.FPDFTextObj_GetTextRenderMode(object);
    if (mode >= 0 && mode <= FPDF_TEXTRENDERMODE_FILL_STROKE) {
      api.FPDFTextObj_SetTextRenderMode(object, FPDF_TEXTRENDERMODE_INVISIBLE);
    } else if (mode >= FPDF_TEXTRENDERMODE_FILL_CLIP &&
               mode <= FPDF_TEXTRENDERMODE_FILL_STROKE_CLIP) {
      api.FPDFTextObj_SetTextRenderMode(object, FPDF_TEXTRENDERMODE_CLIP);
    }
    return;
  }
  if (type != FPDF_PAGEOBJ_FORM || depth >= kMaxFormDepth) {
    return;
  }
  const int count = std::max(api.FPDFFormObj_CountObjects(object), 0);
  for (int i = 0; i < count; ++i) {
    if (FPDF_PAGEOBJECT child = api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i))) {
      hideTextObjects(api, child, depth + 1);
    }
  }
}

bool objectDrawsImage(const PDFiumAPI& api, FPDF_PAGEOBJECT object, int depth) {
  const int type = api.FPDFPageObj_GetType(object);
  if (type == FPDF_PAGEOBJ_IMAGE) {
    return true;
  }
  if (type != FPDF_PAGEOBJ_FORM || depth >= kMaxFormDepth) {
    return false;
  }
  const int count = std::max(api.FPDFFormObj_CountObjects(object), 0);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT child = api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i));
    if (child != nullptr && objectDrawsImage(api, child, depth + 1)) {
      return true;
    }
  }
  return false;
}

}  // namespace

PDFiumShownPage::PDFiumShownPage(const PDFiumSession& pdfium,
                                 PDFiumPage page,
                                 const PDFiumShownPageRequest& request)
    : pdfium_(&pdfium), page_(std::move(page)), pageIndex_(request.pageIndex) {
  if (!page_ || !pdfium.available()) {
    return;
  }
  const PDFiumAPI& api = pdfium.api();
  if (request.charBoxes) {
    PDFiumTextPage textPage = pdfium.loadTextPage(page_);
    std::vector<int> indices;
    charBoxes_ = request.charInk
                     ? PDFiumTextPageReader::charBoxes(api, textPage)
                     : PDFiumTextPageReader::charBoxesWithoutInk(api, textPage, indices);
  }
  const int objects = std::max(api.FPDFPage_CountObjects(page_.get()), 0);
  for (int i = 0; i < objects && !drawsImage_; ++i) {
    if (FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page_.get(), i)) {
      drawsImage_ = objectDrawsImage(api, object, 0);
    }
  }
  const Rect media = request.media.standardized();
  if (media.isNull() || !(media.width > 0) || !(media.height > 0) || !std::isfinite(media.x) ||
      !std::isfinite(media.y) || !std::isfinite(media.width) || !std::isfinite(media.height)) {
    return;
  }
  api.FPDFPage_SetCropBox(page_.get(), static_cast<float>(media.minX()),
                          static_cast<float>(media.minY()), static_cast<float>(media.maxX()),
                          static_cast<float>(media.maxY()));
  // The page as displayed: PDFium's width and height follow its rotation.
  const std::optional<PixelSize> size = RgbaCanvas::scaledSize(
      api.FPDF_GetPageWidthF(page_.get()), api.FPDF_GetPageHeightF(page_.get()), request.scale,
      PixelRounding::halfAwayFromZero);
  if (!size || size->width > std::numeric_limits<int>::max() / kSubpixels ||
      size->height > std::numeric_limits<int>::max() / kSubpixels) {
    return;
  }
  size_ = *size;
  loaded_ = true;
}

std::optional<Point> PDFiumShownPage::pixelOf(Point pagePoint) const {
  if (!loaded_ || !std::isfinite(pagePoint.x) || !std::isfinite(pagePoint.y)) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  if (!pdfium_->api().FPDF_PageToDevice(page_.get(), 0, 0, size_.width * kSubpixels,
                                        size_.height * kSubpixels, 0, pagePoint.x, pagePoint.y, &x,
                                        &y)) {
    return std::nullopt;
  }
  // PDFium saturates what it cannot hold; such a point is far off the page.
  if (x == std::numeric_limits<int>::max() || x == std::numeric_limits<int>::min() ||
      y == std::numeric_limits<int>::max() || y == std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return Point{static_cast<double>(x) / kSubpixels, static_cast<double>(y) / kSubpixels};
}

bool PDFiumShownPage::draw(const PixelWindow& window, RgbaCanvas& canvas) const {
  const int x0 = std::clamp(window.x, 0, size_.width);
  const int y0 = std::clamp(window.y, 0, size_.height);
  const int x1 = std::clamp(window.x + std::max(window.width, 0), x0, size_.width);
  const int y1 = std::clamp(window.y + std::max(window.height, 0), y0, size_.height);
  if (!loaded_ || x1 <= x0 || y1 <= y0 || !canvas.reset(x1 - x0, y1 - y0)) {
    canvas.reset(0, 0);
    return false;
  }
  PDFiumBitmap bitmap = pdfium_->createBitmap(canvas.width(), canvas.height(), FPDFBitmap_BGRA,
                                              canvas.data(), static_cast<int>(canvas.rowBytes()));
  if (!bitmap) {
    canvas.reset(0, 0);
    return false;
  }
  // The whole page laid out at the origin, shifted so that the window's corner is the
  // bitmap's; PDFium draws only what falls on the bitmap.
  pdfium_->api().FPDF_RenderPageBitmap(bitmap.get(), page_.get(), -x0, -y0, size_.width,
                                       size_.height, 0, 0);
  bitmap.reset();
  std::uint8_t* p = canvas.data();
  std::uint8_t* end = p + canvas.rowBytes() * static_cast<std::size_t>(canvas.height());
  for (; p != end; p += 4) {
    std::swap(p[0], p[2]);
    p[3] = 0xFF;
  }
  return true;
}

void PDFiumShownPage::hideText() {
  if (!page_ || pdfium_ == nullptr || !pdfium_->available()) {
    return;
  }
  const PDFiumAPI& api = pdfium_->api();
  const int count = std::max(api.FPDFPage_CountObjects(page_.get()), 0);
  for (int i = 0; i < count; ++i) {
    if (FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page_.get(), i)) {
      hideTextObjects(api, object, 0);
    }
  }
}

void PDFiumShownPages::visitGroups(const std::vector<std::filesystem::path>& files,
                                   const std::vector<std::vector<PDFiumShownPageRequest>>& groups,
                                   const GroupVisitor& visit) {
  PDFiumSession pdfium;
  std::vector<LoadedFile> loaded(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    load(pdfium, files[i], loaded[i]);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // A document is loaded again only between groups, when none of its pages is open.
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      if (loaded[i].document && loaded[i].pagesTaken >= kPagesPerLoad) {
        load(pdfium, files[i], loaded[i]);
      }
    }
    std::vector<PDFiumShownPage> pages;
    pages.reserve(groups[g].size());
    for (const PDFiumShownPageRequest& request : groups[g]) {
      PDFiumPage page;
      if (request.file < loaded.size()) {
        LoadedFile& file = loaded[request.file];
        const int count =
            file.document ? std::max(pdfium.api().FPDF_GetPageCount(file.document.get()), 0) : 0;
        if (request.pageIndex >= 0 && request.pageIndex < count) {
          page = pdfium.loadPage(file.document, static_cast<int>(request.pageIndex));
        }
      }
      pages.emplace_back(pdfium, std::move(page), request);
      if (request.file < loaded.size() && pages.back().drawsImage()) {
        ++loaded[request.file].pagesTaken;
      }
    }
    visit(g, pages);
  }
}

}  // namespace velkano
