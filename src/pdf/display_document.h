#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "platform/rgba_canvas.h"

namespace velkano {

// A PDF held open with PDFium for display. Every PDFium call, the destructor included, runs
// under the PDFium lock. Page boxes and rotation are not read here: the caller takes them
// from qpdf, as the export does. Usable from any thread; rendering is meant for a worker,
// while the main thread makes `open` and reads a page's characters that are not cached yet.
class DisplayDocument {
 public:
  // Null when PDFium cannot open the file.
  static std::shared_ptr<DisplayDocument> open(const std::filesystem::path& url);
  ~DisplayDocument();
  DisplayDocument(const DisplayDocument&) = delete;
  DisplayDocument& operator=(const DisplayDocument&) = delete;

  const std::filesystem::path& url() const { return url_; }
  std::int64_t pageCount() const { return pageCount_; }

  // The page's characters in PDFium's order (cached after the first read); empty for a page
  // outside the document or without text.
  std::vector<PDFCharBox> charBoxes(std::int64_t page);
  // The cached characters, when read already; never takes the PDFium lock.
  std::optional<std::vector<PDFCharBox>> cachedCharBoxes(std::int64_t page) const;

  // Draws the page, whose media box is `media`, into `buffer` (sized by the caller; fill it
  // first, white for a page): page point p lands at pixel pageToPixel.apply(p), rows from
  // the top; only pixels in `clip` are drawn (null = all). Annotations are drawn, and the
  // form fields with their values through the document's form-fill environment, as viewers
  // show them. False on a bad page or transform.
  bool render(std::int64_t page,
              const Rect& media,
              const AffineTransform& pageToPixel,
              const Rect& clip,
              RgbaCanvas& buffer);

  // Where PDFium itself places a page point on a device rectangle (FPDF_PageToDevice, with
  // the page's own rotation and crop box, rotate 0), read from a fresh copy of the file so
  // the held pages' display changes play no part. For checking our mapping.
  static std::optional<Point> pdfiumPageToDevice(const std::filesystem::path& url,
                                                 std::int64_t page,
                                                 const Rect& device,
                                                 Point pagePoint);

 private:
  DisplayDocument() = default;

  std::filesystem::path url_;
  PDFiumDocument document_;  // closed under the lock in the destructor
  // The form-fill environment's callback table and handle (null when PDFium made none);
  // the handle goes before the document, the table after the handle.
  std::unique_ptr<FPDF_FORMFILLINFO> formInfo_;
  PDFiumHandle<FPDF_FORMHANDLE> form_;
  std::int64_t pageCount_ = 0;
  mutable std::mutex cacheMutex_;
  std::vector<std::optional<std::vector<PDFCharBox>>> charCache_;
};

}  // namespace velkano
