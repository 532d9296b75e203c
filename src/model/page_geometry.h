#pragma once

#include <cstdint>
#include <vector>

#include "model/region_selection.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"

namespace velkano {

// A page's boxes and display rotation, and the mapping of normalised selection points (page
// as displayed, origin top left, y down) into PDF page space.
struct PageGeometry {
  Rect media;
  Rect crop;                // the displayed area
  std::int64_t rotate = 0;  // clockwise degrees: 0, 90, 180 or 270

  // Keeps both rectangles as given; a rotation that is not a multiple of 90 becomes 0.
  PageGeometry(Rect media, Rect crop, std::int64_t rotate);

  // The page's geometry, inherited through the page tree; never fails: no usable media box
  // gives US Letter, no usable crop box the media box, no usable rotation 0.
  static PageGeometry read(ObjectHandle page, const QPDFDocument& document);

  // The selection's points in page space, in the same order.
  std::vector<Point> pagePoints(const RegionSelection& selection) const;

  // The rotation to use for a /Rotate value: 0, 90, 180 or 270.
  static std::int64_t normalizedRotation(std::int64_t degrees);

  friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};

}  // namespace velkano
