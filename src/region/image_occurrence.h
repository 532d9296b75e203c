#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf/qpdf_document.h"
#include "platform/geometry.h"

namespace velkano {

// A region polygon in page space.
using PagePolygon = std::vector<Point>;

// One drawing of an image XObject on a region page.
struct ImageOccurrence {
  std::int64_t pageIndex = 0;
  ObjectHandle resources = 0;  // the /Resources dictionary the name was looked up in
  std::string name;            // the XObject name without "/"
  ObjectHandle image = 0;
  AffineTransform ctm;  // maps the image's unit square to page space
  std::vector<PagePolygon> polygons;
};

// Pixels x0 ..< x1 of image row y (row 0 is the top row).
struct PixelRun {
  std::int64_t y = 0;
  std::int64_t x0 = 0;
  std::int64_t x1 = 0;
  friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// Why an image could not be redacted; text() is what gets recorded.
struct ImageRedactionFailure {
  enum class Case { unsupported, decodeFailed };
  Case kind = Case::unsupported;
  std::string detail;

  static ImageRedactionFailure unsupported(std::string detail) {
    return {Case::unsupported, std::move(detail)};
  }
  static ImageRedactionFailure decodeFailed(std::string detail) {
    return {Case::decodeFailed, std::move(detail)};
  }
  std::string text() const {
    return (kind == Case::unsupported ? "unsupported:" : "decode_failed:") + detail;
  }
  friend bool operator==(const ImageRedactionFailure&, const ImageRedactionFailure&) = default;
};

struct UnsupportedImage {
  std::int64_t pageIndex = 0;
  std::string name;
  std::string reason;  // the failure text
  friend bool operator==(const UnsupportedImage&, const UnsupportedImage&) = default;
};

struct ImageRedactionOutcome {
  std::int64_t redacted = 0;
  std::vector<UnsupportedImage> unsupported;
  // Bytes of new image streams whose source images are still drawn somewhere.
  std::int64_t retainedCloneBytes = 0;
};

// Where one drawing puts the image and which regions it must clear.
struct ImagePlacement {
  AffineTransform ctm;
  std::vector<PagePolygon> polygons;
};

// A value or the reason there is none.
template <class T>
using ImageResult = std::variant<T, ImageRedactionFailure>;

template <class T>
const ImageRedactionFailure* failureOf(const ImageResult<T>& result) {
  return std::get_if<ImageRedactionFailure>(&result);
}

}  // namespace velkano
