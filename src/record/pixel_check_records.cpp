/*
 * Turns pixel check results into record entries, one per check and in check order. For each check,
 * the candidate accepted on its page outranks both the plan's runs and the candidate the check
 * itself carries. The chosen boxes pass through recordBox, which stores them as origin plus size,
 * and no state is kept between calls.
 */
#include "record/pixel_check_records.h"

#include <optional>

namespace velkano {

namespace {

// The smallest rectangle holding all runs of the first plan of `page`; absent without one.
std::optional<Rect> planHitBox(const std::vector<OCRPixelPlan>& plans, std::int64_t page) {
  for (const OCRPixelPlan& plan : plans) {
    if (plan.pageIndex != page) {
      continue;
    }
    // The first plan of the page decides: without runs the box is absent, even if a later plan for
    // that page has some.
    if (plan.runs.empty()) {
      return std::nullopt;
    }
    Rect united = Rect::null();
    for (const Rect& run : plan.runs) {
      united = united.unionWith(run);
    }
    return united;
  }
  return std::nullopt;
}

}  // namespace

// A rectangle from (10, 20) to (110, 50) becomes [10, 20, 100, 30].
RecordBox Pipeline::recordBox(const Rect& rect) {
  return RecordBox{rect.minX(), rect.minY(), rect.maxX() - rect.minX(), rect.maxY() - rect.minY()};
}

std::vector<PixelCheckRecord> Pipeline::pixelCheckRecords(const std::vector<PixelCheck>& checks,
                                                          const std::vector<OCRPixelPlan>& plans,
                                                          const AcceptedOCRCandidates& candidates) {
  std::vector<PixelCheckRecord> records;
  records.reserve(checks.size());
  for (const PixelCheck& check : checks) {
    auto accepted = candidates.find(check.page);
    const bool hasAccepted = accepted != candidates.end();
    std::optional<Rect> hitBox;
    std::optional<Rect> candidateBox;
    bool found = false;
    if (hasAccepted) {
      hitBox = accepted->second.hitBox;
      candidateBox = accepted->second.candidateBox;
      found = true;
    } else {
      // Without an accepted candidate the measured box comes from the plan, and "found" depends on
      // the check having a candidate.
      hitBox = planHitBox(plans, check.page);
      candidateBox = check.candidate;
      found = check.candidate.has_value();
    }

    PixelCheckRecord record;
    record.page = check.page;
    record.path = check.path;
    record.status = check.status;
    record.ink_fraction = check.inkFraction;
    record.changed_fraction = check.changedFraction;
    record.detail = check.detail;
    record.candidate_found = found;
    if (found) {
      record.candidate_source = "ink_search";
    }
    record.candidate_accepted = hasAccepted;
    // The measured box goes with a failure that offers another box in its place.
    if (hitBox &&
        (hasAccepted || check.detail == "no_ink_in_hit_box" || check.detail == "ink_beside_box")) {
      record.hit_box_before = recordBox(*hitBox);
    }
    if (candidateBox) {
      record.candidate_box = recordBox(*candidateBox);
    }
    // Accepting puts the candidate in the hit box's place, so candidate_box and hit_box_after hold
    // the same numbers here.
    if (hasAccepted) {
      record.hit_box_after = recordBox(accepted->second.candidateBox);
    }
    record.box_source = std::string(rawValue(check.boxSource));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace velkano
