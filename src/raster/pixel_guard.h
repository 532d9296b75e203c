#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "raster/ocr_pixel_plan.h"
#include "raster/pixel_check.h"

namespace velkano {

// Proof for hits in an invisible OCR layer: finds the term pages whose hits lie in such a
// layer over an image (ocrPlans), and compares rendered input and output pixels inside their
// hit boxes (checkPixels), proposing a nearby band of ink where a box holds none.
struct PixelGuard {
  // A rendered page: rows from the top down, 4 bytes a pixel (red, green, blue, alpha,
  // premultiplied), `bytesPerRow` >= 4 * width; `media` is the page's media box.
  struct Raster {
    std::vector<std::uint8_t> bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytesPerRow = 0;
    Rect media;
    friend bool operator==(const Raster&, const Raster&) = default;
  };

  // The pixels of a crop, rows from the top down, 4 * width bytes a row.
  struct Crop {
    std::vector<std::uint8_t> bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
  };

  static constexpr double defaultScale = 2.0;  // pixels per point
  // Below this ink fraction a crop counts as holding no ink.
  static constexpr double minimumInk = 0.002;

  // 0-based page -> the exact terms searched on it.
  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;
  // 0-based page -> page-space rectangles of the user's regions.
  using RegionBoxes = std::map<std::int64_t, std::vector<Rect>>;

  // Plans in ascending page order, at most one a page. Never throws.
  static std::vector<OCRPixelPlan> ocrPlans(const std::filesystem::path& input,
                                            const TermsByPage& termsByPage);

  // Page tests on a page of an open document. The content searched is the page's own
  // content and that of every Form XObject reachable from its inherited /Resources.
  static bool pageHasHiddenText(const QPDFDocument& document, ObjectHandle page);
  static bool pageHasImageContent(const QPDFDocument& document, ObjectHandle page);
  // The page's own content bytes (array items joined, each followed by a line feed); absent
  // when /Contents is missing, of another kind, or a lone stream that cannot be decoded.
  static std::optional<Bytes> pageContentText(const QPDFDocument& document, ObjectHandle page);
  // Whether an image XObject is reachable from a resources dictionary through forms.
  static bool resourcesHaveImage(const QPDFDocument& document, ObjectHandle resources);

  // One check per plan, in plan order. Never throws.
  static std::vector<PixelCheck> checkPixels(const std::filesystem::path& input,
                                             const std::filesystem::path& output,
                                             const std::vector<OCRPixelPlan>& plans,
                                             TextRedactionStyle style,
                                             const RegionBoxes& regionBoxes,
                                             double scale = defaultScale);

  // One page of a file drawn by PDFium without annotations, at rotation 0 over its media box
  // (qpdf's, inherited), each side the media size times `scale` rounded half away from zero
  // and at least 1; absent when the file or the page cannot be drawn.
  static std::optional<Raster> renderPage(const std::filesystem::path& file,
                                          std::int64_t pageIndex,
                                          double scale);

  // Whether the plan has boxes and every one is wider and taller than 0.01 pt; a plan
  // without this is never passed, since nothing could be compared.
  static bool hasHitGeometry(const OCRPixelPlan& plan);

  // The outcome of one plan on the rendered input and output page; `regionBoxes` are the
  // page's region rectangles (none: null).
  static PixelCheck comparePlan(const OCRPixelPlan& plan,
                                const Raster& input,
                                const Raster& output,
                                TextRedactionStyle style,
                                const std::vector<Rect>* regionBoxes,
                                double scale);

  // The pixels under `rect` grown by 1 pt on every side, clamped to the raster; absent when
  // nothing of it lies on the raster.
  static std::optional<Crop> crop(const Raster& raster, const Rect& rect, double scale);

  // A nearby band of ink shaped like the hit, grown by 1 pt; absent when there is not
  // exactly one acceptable band.
  static std::optional<Rect> searchInkCandidate(const std::vector<Rect>& boxes,
                                                const Raster& raster,
                                                double scale);

  // Ink pixels (luminance below 200) over all pixels of a crop; 0 for an empty crop.
  static double inkFraction(const Crop& crop);
  // Pixels whose channels differ by more than 24 over all pixels; 0 unless both crops have
  // the same positive size.
  static double changedFraction(const Crop& before, const Crop& after);
};

}  // namespace velkano
