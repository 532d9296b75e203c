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
// layer over an image (ocrPlans), with each hit box grown along its line to the ink of the
// printed word (an OCR layer's word boxes are often narrower than the words they stand for),
// and compares rendered input and output pixels inside those boxes and just beside them
// (checkPixels), proposing a nearby band of ink where a box holds none and a widened box
// where the ink runs on past one.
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

  // Plans in ascending page order, at most one a page, their boxes grown as grownPlans
  // does. Never throws.
  static std::vector<OCRPixelPlan> ocrPlans(const std::filesystem::path& input,
                                            const TermsByPage& termsByPage);

  // Why one end of a box stopped when followed along its line over the ink of a page: a run
  // of ink-free lines wide enough, the edge of the page, or the greatest reach.
  enum class GrowthStop { gap, pageEdge, limit };
  struct Growth {
    Rect box;
    GrowthStop low = GrowthStop::gap;   // the end at the smaller x (horizontal) or y (vertical)
    GrowthStop high = GrowthStop::gap;  // the other end
    bool complete() const { return low != GrowthStop::limit && high != GrowthStop::limit; }
  };
  // The line height of a box: the line's own height when known, else the box's extent
  // across its line.
  static double lineHeight(const Rect& box, const RunLine& line);
  // `box` with each end moved outward along its line over the ink of `raster`, looking at
  // the pixels across the box's own extent: up to the last ink before a run of ink-free
  // pixel lines at least a quarter of the line height wide (ink-free lines just inside the
  // end count towards it), one pixel past that ink, never more than `reach` line heights
  // beyond the end and never off the raster. Ink that reaches an end from inside moves it
  // one pixel past that ink too; an end that meets no ink stays where it is.
  static Growth growAlongLine(const Rect& box,
                              const RunLine& line,
                              const Raster& raster,
                              double scale,
                              double reach = 1);
  // Every box of every plan grown along its line (reach one line height) over the plan's
  // page of `input` as checkPixels renders it; a page that cannot be rendered keeps its
  // boxes (its check then reports the failed render). Never throws.
  static std::vector<OCRPixelPlan> grownPlans(const std::filesystem::path& input,
                                              std::vector<OCRPixelPlan> plans,
                                              double scale = defaultScale);
  // The input ink that continues across an end of `box` along its line (no run of ink-free
  // lines a quarter of the line height wide between it and the box's ink, within one line
  // height beyond the end), lies in none of `covered` and is unchanged in `output`: its
  // pixels over those of the band of one line height beyond that end, the larger of the two
  // ends; 0 when the rasters differ in size. A pixel line that the output shows as ink all
  // the way across holds a mark reaching past the box and counts as covered.
  static double inkBesideBox(const Rect& box,
                             const RunLine& line,
                             const Raster& input,
                             const Raster& output,
                             const std::vector<Rect>& covered,
                             double scale);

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
