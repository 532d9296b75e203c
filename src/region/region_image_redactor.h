#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/redaction_style.h"
#include "pdf/object_id.h"
#include "pdf/qpdf_document.h"
#include "platform/jpeg_codec.h"
#include "region/image_occurrence.h"

namespace velkano {

// Overwrites the pixels of image XObjects under region polygons. Every edited image becomes
// a new stream to which only the resource entry being edited is pointed; source streams are
// never changed. Keeps nothing between calls and never throws.
struct RegionImageRedactor {
  // Roles decide the fill value: the main image, its soft mask, its stencil mask.
  static constexpr int mainRole = 0;
  static constexpr int softMaskRole = 1;
  static constexpr int stencilMaskRole = 2;

  // Ceilings on what one image may make us hold: pixels planned, bytes decoded or inflated.
  static constexpr std::int64_t maxImagePixels = std::int64_t{1} << 28;
  static constexpr std::size_t maxImageBytes = std::size_t{1} << 30;

  static constexpr std::array<double, 7> jpegQualities{0.82, 0.72, 0.62, 0.52, 0.42, 0.32, 0.25};

  struct OccurrenceKey {
    ObjectID resources;
    std::string name;
    friend bool operator==(const OccurrenceKey&, const OccurrenceKey&) = default;
  };

  struct ColorKind {
    enum class Family { indexed, gray, rgb, cmyk };
    Family family = Family::gray;
    // Indexed only.
    std::shared_ptr<const ColorKind> base;
    std::int64_t hival = 0;
    Bytes lookup;

    int components() const;
    static ColorKind of(Family f) { return ColorKind{f, nullptr, 0, {}}; }
  };

  struct RawPlan {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t components = 0;
    std::int64_t bpc = 0;
    std::int64_t rowBytes = 0;
    std::vector<std::int64_t> fillSamples;
    ColorKind kind;
  };

  // --- Occurrences and pixel runs ---------------------------------------------------------

  static ImageRedactionOutcome redact(QPDFDocument& document,
                                      const std::vector<ImageOccurrence>& occurrences,
                                      ImageFillColor fill);
  static ImageResult<ObjectHandle> redactImage(QPDFDocument& document,
                                               ObjectHandle image,
                                               const std::vector<ImagePlacement>& placements,
                                               int role,
                                               ImageFillColor fill);
  static ImageResult<std::vector<PixelRun>> planRuns(std::int64_t width,
                                                     std::int64_t height,
                                                     const std::vector<ImagePlacement>& placements);
  static std::optional<ImageRedactionFailure> redactMasks(
      QPDFDocument& document,
      ObjectHandle source,
      ObjectHandle newImage,
      const std::vector<ImagePlacement>& placements,
      ImageFillColor fill);
  // Every image drawn on any page (polygons empty), in walk order.
  static std::vector<ImageOccurrence> drawnImages(const QPDFDocument& document);
  static void collectImageDraws(const QPDFDocument& document,
                                const std::vector<ObjectHandle>& streams,
                                OptHandle resources,
                                std::int64_t pageIndex,
                                AffineTransform& ctm,
                                std::vector<AffineTransform>& stack,
                                std::int64_t depth,
                                const std::set<std::string>& visited,
                                std::vector<ImageOccurrence>& result);

  // A form's /Matrix when it holds six numbers first, else identity.
  static AffineTransform formMatrix(const QPDFDocument& document, ObjectHandle form);
  // "%.4f,%.4f,%.4f,%.4f,%.4f,%.4f"
  static std::string matrixKey(const AffineTransform& m);
  // "indirect(<number>, <generation>)" or "direct(<handle>)"
  static std::string objectIDText(const ObjectID& id);
  // /Width and /Height to the nearest integer; 0 when absent, not a number or out of range.
  static std::pair<std::int64_t, std::int64_t> imageSize(const QPDFDocument& document,
                                                         ObjectHandle image);
  // Starts like a JPEG or JPEG 2000 file.
  static bool looksEncoded(std::string_view data);

  // --- Sample decoding and re-encoding ----------------------------------------------------

  static ImageResult<ObjectHandle> redactEncoded(QPDFDocument& document,
                                                 ObjectHandle source,
                                                 const Bytes& data,
                                                 std::int64_t sourceSize,
                                                 std::int64_t width,
                                                 std::int64_t height,
                                                 const std::vector<PixelRun>& runs,
                                                 int role,
                                                 ImageFillColor fill,
                                                 bool wrapped);
  // Fills the runs, widened by 16 pixels, with one pixel value.
  static void paintRuns(JpegImage& bitmap,
                        const std::vector<PixelRun>& runs,
                        const std::vector<std::uint8_t>& fillPixel);
  // The first quality whose result (after deflating when `deflateAfter`) fits the bound.
  static std::optional<Bytes> encodeJPEG(const JpegImage& bitmap,
                                         std::size_t sizeBound,
                                         bool deflateAfter);
  static ImageResult<ObjectHandle> redactRaw(QPDFDocument& document,
                                             ObjectHandle source,
                                             Bytes data,
                                             std::int64_t width,
                                             std::int64_t height,
                                             const std::vector<PixelRun>& runs,
                                             int role,
                                             ImageFillColor fill);
  static std::optional<RawPlan> rawPlan(const QPDFDocument& document,
                                        ObjectHandle source,
                                        std::int64_t width,
                                        std::int64_t height,
                                        int role,
                                        ImageFillColor fill);
  static std::optional<ColorKind> colorKind(const QPDFDocument& document, ObjectHandle colorSpace);
  static std::optional<Bytes> inflate(std::string_view data);
  static std::optional<Bytes> deflate(std::string_view data);
};

struct OccurrenceKeyHash {
  std::size_t operator()(const RegionImageRedactor::OccurrenceKey& key) const noexcept {
    return ObjectIDHash{}(key.resources) ^ (std::hash<std::string>{}(key.name) << 1);
  }
};

}  // namespace velkano
