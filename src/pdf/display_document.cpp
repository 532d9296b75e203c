#include "pdf/display_document.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/pdfium_renderer.h"
#include "pdf/pdfium_text_page.h"

namespace velkano {

std::shared_ptr<DisplayDocument> DisplayDocument::open(const std::filesystem::path& url) {
  std::shared_ptr<DisplayDocument> document(new DisplayDocument());
  document->url_ = url;
  PDFiumSession pdfium;
  document->document_ = pdfium.loadDocument(url);
  if (!document->document_) {
    return nullptr;
  }
  document->pageCount_ = std::max(pdfium.api().FPDF_GetPageCount(document->document_.get()), 0);
  document->charCache_.resize(static_cast<std::size_t>(document->pageCount_));
  return document;
}

DisplayDocument::~DisplayDocument() {
  if (document_) {
    PDFiumSession pdfium;
    document_.reset();
  }
}

std::optional<std::vector<PDFCharBox>> DisplayDocument::cachedCharBoxes(std::int64_t page) const {
  if (page < 0 || page >= pageCount()) {
    return std::vector<PDFCharBox>{};
  }
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return charCache_[static_cast<std::size_t>(page)];
}

std::vector<PDFCharBox> DisplayDocument::charBoxes(std::int64_t page) {
  if (page < 0 || page >= pageCount()) {
    return {};
  }
  if (std::optional<std::vector<PDFCharBox>> cached = cachedCharBoxes(page)) {
    return *cached;
  }
  std::vector<PDFCharBox> boxes;
  {
    PDFiumSession pdfium;
    PDFiumPage loaded = pdfium.loadPage(document_, static_cast<int>(page));
    if (loaded) {
      PDFiumTextPage text = pdfium.loadTextPage(loaded);
      boxes = PDFiumTextPageReader::charBoxes(pdfium.api(), text);
    }
  }
  std::lock_guard<std::mutex> guard(cacheMutex_);
  charCache_[static_cast<std::size_t>(page)] = boxes;
  return boxes;
}

bool DisplayDocument::render(std::int64_t page,
                             const Rect& media,
                             const AffineTransform& pageToPixel,
                             const Rect& clip,
                             RgbaCanvas& buffer) {
  if (page < 0 || page >= pageCount() || buffer.empty()) {
    return false;
  }
  PDFiumDrawSpec spec;
  spec.media = media;
  spec.pageToPixel = pageToPixel;
  spec.clip = clip;
  spec.annotations = true;
  PDFiumSession pdfium;
  PDFiumPage loaded = pdfium.loadPage(document_, static_cast<int>(page));
  return loaded && PDFiumRenderer::draw(pdfium, loaded, spec, buffer);
}

std::optional<Point> DisplayDocument::pdfiumPageToDevice(const std::filesystem::path& url,
                                                         std::int64_t page,
                                                         const Rect& device,
                                                         Point pagePoint) {
  PDFiumSession pdfium;
  PDFiumDocument document = pdfium.loadDocument(url);
  if (!document || page < 0 || page >= pdfium.api().FPDF_GetPageCount(document.get())) {
    return std::nullopt;
  }
  PDFiumPage loaded = pdfium.loadPage(document, static_cast<int>(page));
  int x = 0;
  int y = 0;
  if (!loaded ||
      !pdfium.api().FPDF_PageToDevice(
          loaded.get(), static_cast<int>(std::lround(device.x)),
          static_cast<int>(std::lround(device.y)), static_cast<int>(std::lround(device.width)),
          static_cast<int>(std::lround(device.height)), 0, pagePoint.x, pagePoint.y, &x, &y)) {
    return std::nullopt;
  }
  return Point{static_cast<double>(x), static_cast<double>(y)};
}

}  // namespace velkano
