#pragma once

#include <vector>

#include "model/verification_record.h"
#include "platform/geometry.h"
#include "raster/ocr_pixel_plan.h"
#include "raster/pixel_check.h"
#include "record/accepted_ocr_candidate.h"

namespace velkano {

// Stages every export run shares.
struct Pipeline {
  // One record entry per check, in check order: the check's figures with the hit box that
  // was measured (the union of the first plan's runs for the page, or the accepted hit box;
  // given with an accepted candidate and the failures "no_ink_in_hit_box" and
  // "ink_beside_box"), the candidate box and whether a candidate was found or accepted.
  // Never fails.
  static std::vector<PixelCheckRecord> pixelCheckRecords(const std::vector<PixelCheck>& checks,
                                                         const std::vector<OCRPixelPlan>& plans,
                                                         const AcceptedOCRCandidates& candidates);

  // [min x, min y, width, height] of the rectangle with a non-negative width and height.
  static RecordBox recordBox(const Rect& rect);
};

}  // namespace velkano
