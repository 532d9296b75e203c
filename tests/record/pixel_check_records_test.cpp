/*
 * Checks how `Pipeline::pixelCheckRecords` turns pixel checks, the pages' plans and the accepted
 * candidates into the records to store. The table test passes one check at a time and compares the
 * fields of the single record that comes back. The second test passes two checks together to look
 * at their order and box source. Small builders fill in the values that stay the same, so a table
 * row spells out just what matters to its case.
 */
#include "record/pixel_check_records.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

// The two fractions are exact in binary, so the table test can compare them with EXPECT_EQ. It
// repeats them as literals, so change both places together.
PixelCheck checkOn(std::int64_t page,
                   std::string detail,
                   std::optional<Rect> candidate = std::nullopt,
                   std::string status = "uncertain") {
  PixelCheck check;
  check.page = page;
  check.path = "text_layer+pixel";
  check.status = std::move(status);
  check.inkFraction = 0.125;
  check.changedFraction = 0.5;
  check.detail = std::move(detail);
  check.candidate = candidate;
  return check;
}

OCRPixelPlan planOn(std::int64_t page, std::vector<Rect> runs) {
  return OCRPixelPlan{page, std::move(runs), true, true};
}

// One table row: the inputs of a call and the optional fields expected back. An expected nullopt
// means the field must be absent, because an empty optional equals nothing but another empty one.
struct RecordCase {
  const char* name;
  PixelCheck check;
  std::vector<OCRPixelPlan> plans;
  AcceptedOCRCandidates candidates;
  // Expected optional fields.
  bool found;
  std::optional<std::string> source;
  bool accepted;
  std::optional<RecordBox> before;
  std::optional<RecordBox> candidate;
  std::optional<RecordBox> after;
};

TEST(PixelCheckRecords, FieldsTable) {
  // runA covers x 10 to 40 and y 20 to 30, runB covers x 50 to 60 and y 15 to 25. Their union is x
  // 10 to 60 and y 15 to 30, which is the box {10, 15, 50, 15} expected below.
  const Rect runA{10, 20, 30, 10};
  const Rect runB{50, 15, 10, 10};
  const Rect found{100, 100, 40, 12};
  // The first rectangle is expected as the box before, the second as both the candidate box and
  // the box after. The numbers differ from `found`, so a record that took the check's own
  // candidate would fail.
  const AcceptedOCRCandidate acceptance{Rect{1, 2, 3, 4}, Rect{5, 6, 7, 8}, "ink_search"};
  const std::vector<RecordCase> cases = {
      {"passing check without candidate: no hit box although the plan has runs",
       checkOn(0, "ink_pixels_changed", std::nullopt, "pass"),
       {planOn(0, {runA})},
       {},
       false,
       std::nullopt,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"no ink in the hit box, candidate found: union of the runs and the candidate",
       checkOn(0, "no_ink_in_hit_box", found),
       {planOn(0, {runA, runB})},
       {},
       true,
       "ink_search",
       false,
       RecordBox{10, 15, 50, 15},
       RecordBox{100, 100, 40, 12},
       std::nullopt},
      {"ink beside the box, widened box found: union of the runs and the widened box",
       checkOn(0, "ink_beside_box", found),
       {planOn(0, {runA, runB})},
       {},
       true,
       "ink_search",
       false,
       RecordBox{10, 15, 50, 15},
       RecordBox{100, 100, 40, 12},
       std::nullopt},
      {"ink beside the box, nothing found: the measured box all the same",
       checkOn(0, "ink_beside_box"),
       {planOn(0, {runA})},
       {},
       false,
       std::nullopt,
       false,
       RecordBox{10, 20, 30, 10},
       std::nullopt,
       std::nullopt},
      {"accepted candidate wins over the check's own",
       checkOn(2, "ink_remains", found),
       {planOn(2, {runA})},
       {{2, acceptance}},
       true,
       "ink_search",
       true,
       RecordBox{1, 2, 3, 4},
       RecordBox{5, 6, 7, 8},
       RecordBox{5, 6, 7, 8}},
      {"no ink, no plan for the page",
       checkOn(1, "no_ink_in_hit_box"),
       {planOn(0, {runA})},
       {},
       false,
       std::nullopt,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"no ink, a plan without runs",
       checkOn(1, "no_ink_in_hit_box"),
       {planOn(1, {})},
       {},
       false,
       std::nullopt,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"two plans for the page: only the first one's runs",
       checkOn(1, "no_ink_in_hit_box"),
       {planOn(1, {runA}), planOn(1, {runB})},
       {},
       false,
       std::nullopt,
       false,
       RecordBox{10, 20, 30, 10},
       std::nullopt,
       std::nullopt},
      {"a negative width is stored normalised",
       checkOn(1, "no_ink_in_hit_box", Rect{40, 5, -10, 4}),
       {planOn(1, {Rect{30, 20, -20, 10}})},
       {},
       true,
       "ink_search",
       false,
       RecordBox{10, 20, 20, 10},
       RecordBox{30, 5, 10, 4},
       std::nullopt},
  };
  for (const RecordCase& c : cases) {
    const auto records = Pipeline::pixelCheckRecords({c.check}, c.plans, c.candidates);
    // This has to stop the test, since `front()` on an empty vector is undefined.
    ASSERT_EQ(records.size(), 1u) << c.name;
    const PixelCheckRecord& r = records.front();
    EXPECT_EQ(r.page, c.check.page) << c.name;
    EXPECT_EQ(r.path, c.check.path) << c.name;
    EXPECT_EQ(r.status, c.check.status) << c.name;
    EXPECT_EQ(r.ink_fraction, 0.125) << c.name;
    EXPECT_EQ(r.changed_fraction, 0.5) << c.name;
    EXPECT_EQ(r.detail, c.check.detail) << c.name;
    EXPECT_EQ(r.candidate_found, c.found) << c.name;
    EXPECT_EQ(r.candidate_source, c.source) << c.name;
    EXPECT_EQ(r.candidate_accepted, c.accepted) << c.name;
    EXPECT_EQ(r.hit_box_before, c.before) << c.name;
    EXPECT_EQ(r.candidate_box, c.candidate) << c.name;
    EXPECT_EQ(r.hit_box_after, c.after) << c.name;
    // `checkOn` leaves `boxSource` alone, so this pins the name written for its default value.
    EXPECT_EQ(r.box_source, "text_layer") << c.name;
  }
}

// The pages are passed as 7 and then 4, so sorting the records by page would fail the test. The
// last line shows that a plan without a check gives no record.
TEST(PixelCheckRecords, OneRecordPerCheckInOrderWithItsBoxSource) {
  PixelCheck region = checkOn(4, "ink_remains");
  region.boxSource = PixelBoxSource::userRegion;
  const auto records =
      Pipeline::pixelCheckRecords({checkOn(7, "pixels_unchanged"), region}, {}, {});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].page, 7);
  EXPECT_EQ(records[0].box_source, "text_layer");
  EXPECT_EQ(records[1].page, 4);
  EXPECT_EQ(records[1].box_source, "user_region");
  EXPECT_TRUE(Pipeline::pixelCheckRecords({}, {planOn(0, {Rect{0, 0, 1, 1}})}, {}).empty());
}

}  // namespace
}  // namespace velkano
