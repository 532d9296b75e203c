/*
 * Reads each page's geometry through qpdf, then opens the same path for display. The qpdf document
 * lives only inside the try block, so it is gone before the display document is opened.
 */
#include "canvas/shown_document.h"

#include "pdf/qpdf_document.h"
#include "pdf/qpdf_error.h"

namespace velkano {

std::shared_ptr<const ShownDocument> ShownDocument::open(const std::filesystem::path& url) {
  auto shown = std::make_shared<ShownDocument>();
  try {
    QPDFDocument qpdf(url);
    const std::int64_t count = qpdf.pageCount();
    if (count < 0) {
      return nullptr;
    }
    shown->pages.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      OptHandle page = qpdf.page(i);
      if (!page) {
        return nullptr;
      }
      shown->pages.push_back(PageGeometry::read(*page, qpdf));
    }
  } catch (const QPDFError&) {
    return nullptr;
  }
  shown->pdf = DisplayDocument::open(url);
  // Equal counts let one page index serve both `pdf` and `pages`.
  if (!shown->pdf || shown->pdf->pageCount() != shown->pageCount()) {
    return nullptr;
  }
  return shown;
}

}  // namespace velkano
