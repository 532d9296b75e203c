#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/page_geometry.h"
#include "pdf/display_document.h"

namespace velkano {

// A document on display: PDFium's held-open document with each page's geometry as qpdf
// reads it (the crop box and rotation the export maps regions with; PDFium would clip the
// crop box to the media box).
struct ShownDocument {
  std::shared_ptr<DisplayDocument> pdf;
  std::vector<PageGeometry> pages;

  // Null when qpdf or PDFium cannot open the file, or they count its pages differently.
  static std::shared_ptr<const ShownDocument> open(const std::filesystem::path& url);

  std::int64_t pageCount() const { return static_cast<std::int64_t>(pages.size()); }
  const std::filesystem::path& url() const { return pdf->url(); }
};

}  // namespace velkano
