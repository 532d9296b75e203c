/*
 * Opens the document once at construction, then reads a page's geometry afresh on each query,
 * keeping no boxes between calls.
 */
#include "raster/media_boxes.h"

#include "model/page_geometry.h"
#include "pdf/qpdf_document.h"

namespace velkano {

MediaBoxes::MediaBoxes(const std::filesystem::path& file) {
  try {
    document_ = QPDFDocument::openForReading(file);
  } catch (const QPDFError&) {
    // Only QPDFError ends here; other exceptions leave the constructor.
    document_.reset();
  }
}

std::optional<Rect> MediaBoxes::of(std::int64_t pageIndex) const {
  if (!document_) {
    return std::nullopt;
  }
  OptHandle page = document_->page(pageIndex);
  if (!page) {
    return std::nullopt;
  }
  // PDF rectangles may name either pair of opposite corners, hence the standardizing.
  return PageGeometry::read(*page, *document_).media.standardized();
}

}  // namespace velkano
