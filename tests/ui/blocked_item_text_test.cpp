/*
 * Pins the exact wording shown for a blocked export item: what failed, the likely cause, the next
 * step, the button titles and the technical line. Each test builds items by hand, passes them to
 * the static functions of BlockedItemText and compares whole strings, so any change of wording has
 * to be made here as well. Items carry zero-based page numbers, while the expected texts count
 * from one. The longer tests are tables whose rows pair one item with its four expected texts.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/blocked_item_text.h"

namespace velkano {
namespace {

using T = BlockedItemText;
using Kind = ExportBlockCause::Kind;

// Fills in only what the texts here depend on. The fractions, the box source and the hit and
// applied boxes keep their defaults, and a test that needs other values sets them on the result.
// The path is the same for each item and shows up in the technical line as "check
// text_layer+pixel".
ExportBlockItem item(std::int64_t page,
                     std::string detail,
                     ExportBlockCause cause,
                     std::optional<Rect> candidate = std::nullopt) {
  ExportBlockItem made;
  made.page = page;
  made.detail = std::move(detail);
  made.cause = std::move(cause);
  made.path = "text_layer+pixel";
  made.candidate = candidate;
  return made;
}

TEST(BlockedItemTextTest, Percentages) {
  EXPECT_EQ(T::percent(0.0234), "2.3%");
  EXPECT_EQ(T::percent(0.5), "50.0%");
  EXPECT_EQ(T::percent(0), "0.0%");
  EXPECT_EQ(T::percent(1), "100.0%");
  // Ties round as printf does.
  char printed[32];
  // The expected text comes from snprintf on the same product f * 100, so the test follows the C
  // library's rounding of the binary value instead of a decimal result worked out by hand.
  for (double f : {0.00125, 0.00375, 0.12345, 0.9995}) {
    std::snprintf(printed, sizeof printed, "%.1f%%", f * 100);
    EXPECT_EQ(T::percent(f), printed) << f;
  }
}

TEST(BlockedItemTextTest, InkRemainsOnTheFirstPage) {
  ExportBlockItem first = item(0, "ink_remains", ExportBlockCause(Kind::textLayerMisaligned));
  // The two fractions differ so that swapping them in the sentence would fail: 0.0234 must appear
  // as 2.3% of the area with ink and 0.5 as 50.0% of the pixels changed.
  first.inkFraction = 0.0234;
  first.changedFraction = 0.5;
  EXPECT_EQ(T::whatFailed(first),
            "Page 1 reported ink_remains: after the white fill, 2.3% of the checked area still "
            "showed visible ink, while 50.0% of its pixels had changed.");
  EXPECT_EQ(T::pageTitle(first), "Page 1");
  EXPECT_EQ(T::cause(first),
            "The hidden text layer and the image are out of alignment: the white fill covered "
            "the text-layer box, but visible ink still sits inside the checked area, so the "
            "visible glyphs extend past that box.");
  EXPECT_EQ(T::nextStep(first),
            "Draw a region that covers the whole visible line on page 1, then preview again.");
  EXPECT_EQ(T::drawRegionTitle(first), "Draw region on page 1");
}

// One table row: an item and the texts expected for it. The draw title is listed per row because
// it depends on the cause, not just on the page.
struct TextCase {
  ExportBlockItem item;
  std::string whatFailed;
  std::string cause;
  std::string nextStep;
  std::string drawTitle;
};

// Ink running on past the checked box, for each cause it can have: the layer's box narrower
// than the printed word (with its widened box proposed, or without), the user's region, the
// applied candidate.
TEST(BlockedItemTextTest, InkBesideTheBox) {
  // The values already have one decimal, so the candidate line checked after the loop shows them
  // unchanged.
  const Rect widened{73.2, 765.9, 40.3, 16.1};
  // The sentence for this detail does not depend on the cause or the candidate, so all four rows
  // share it.
  const std::string failed =
      "Page 1 reported ink_beside_box: visible ink runs on past the edge of the checked box "
      "without a gap and was left unchanged, so the printed word is wider than the box.";
  // The first two rows differ only in the candidate, which changes the next step from drawing a
  // region to previewing the widened area, while the cause stays the same. Only the row for the
  // user's own region asks for a larger region, in both the next step and the button title. The
  // first row must stay the one with the candidate, because the check after the loop reads
  // cases[0].
  const std::vector<TextCase> cases{
      {item(0, "ink_beside_box", ExportBlockCause(Kind::textLayerMisaligned), widened), failed,
       "The hidden text layer and the image are out of alignment: the white fill covered the "
       "text-layer box, but the printed word runs on past its edge, so the visible glyphs beside "
       "that box were left as they were.",
       "Preview the widened area and apply it if it covers the whole printed word, or draw a "
       "region over the whole visible line on page 1.",
       "Draw region on page 1"},
      {item(0, "ink_beside_box", ExportBlockCause(Kind::textLayerMisaligned)), failed,
       "The hidden text layer and the image are out of alignment: the white fill covered the "
       "text-layer box, but the printed word runs on past its edge, so the visible glyphs beside "
       "that box were left as they were.",
       "Draw a region that covers the whole visible line on page 1, then preview again.",
       "Draw region on page 1"},
      {item(0, "ink_beside_box", ExportBlockCause(Kind::userRegionTooSmall)), failed,
       "The region you drew did not cover all of the visible content: the pixel check finds "
       "visible ink running on past the area it measured, and your region does not cover it, so "
       "the region was too small.",
       "Draw a larger region over the visible content on page 1, so the region covers the whole "
       "visible line, then preview again.",
       "Draw a larger region on page 1"},
      {item(0, "ink_beside_box", ExportBlockCause(Kind::appliedAreaTooSmall)), failed,
       "The area that was applied was too small: the candidate box was filled, but visible ink "
       "runs on past its edge, so it did not cover the whole printed word.",
       "Draw a region that covers the whole visible line on page 1, then preview again.",
       "Draw region on page 1"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(T::whatFailed(c.item), c.whatFailed);
    EXPECT_EQ(T::cause(c.item), c.cause);
    EXPECT_EQ(T::nextStep(c.item), c.nextStep);
    EXPECT_EQ(T::drawRegionTitle(c.item), c.drawTitle);
  }
  // Sizes are joined by the multiplication sign, not the letter x, and the closing sentence tells
  // the user that the candidate is only a proposal.
  EXPECT_EQ(T::candidateLine(cases[0].item),
            "Nearby candidate: x 73.2, y 765.9, 40.3 × 16.1 pt. Nothing has been applied yet.");
}

TEST(BlockedItemTextTest, EachDetailAndCause) {
  // The height of 18.75 needs rounding to one decimal, but no text in this table prints the box;
  // here it matters only whether a candidate is present.
  const Rect near{70.5, 600, 130, 18.75};
  ExportBlockItem unchanged = item(1, "pixels_unchanged", ExportBlockCause(Kind::rasterNotReached));
  // 0.001 is shown as 0.1%, which gives the pixels_unchanged sentence a figure other than zero.
  unchanged.changedFraction = 0.001;
  // Rows come in groups that change one input at a time. For no_ink_in_hit_box a candidate changes
  // both the cause, which then mentions a nearby visible line, and the next step. For an applied
  // area that was too small it changes only the next step. The ink_remains rows leave the
  // fractions unset and expect 0.0% for both. Two different details share the unusable-geometry
  // cause and so share every text except the first. Keys without a text of their own are quoted as
  // they stand in the failure and cause sentences.
  const std::vector<TextCase> cases{
      {item(1, "no_ink_in_hit_box", ExportBlockCause(Kind::textLayerMisaligned), near),
       "Page 2 reported no_ink_in_hit_box: the checked box contained no visible ink at all, so "
       "removal inside it could not be proven.",
       "The hidden text layer and the image are out of alignment: the OCR box sits on blank "
       "paper while a separate visible line sits nearby. Filling the text-layer box cannot cover "
       "that visible line.",
       "Preview the nearby line and apply that area if it covers the visible content, or draw a "
       "region over the whole visible line on page 2.",
       "Draw region on page 2"},
      {item(1, "no_ink_in_hit_box", ExportBlockCause(Kind::textLayerMisaligned)),
       "Page 2 reported no_ink_in_hit_box: the checked box contained no visible ink at all, so "
       "removal inside it could not be proven.",
       "The hidden text layer and the image are out of alignment: the OCR box sits on blank "
       "paper, so there is no visible content where the removal was applied.",
       "Draw a region that covers the whole visible line on page 2, then preview again.",
       "Draw region on page 2"},
      {unchanged,
       "Page 2 reported pixels_unchanged: only 0.1% of the checked pixels changed, below the "
       "proof threshold.",
       "The removal never reached the page pixels: the checked pixels did not change, so the "
       "visible content is painted on a layer the raster removal does not touch (for example an "
       "overlay image or content painted after the text layer).",
       "Draw a region over the visible content on page 2; the region pass rewrites image pixels "
       "and re-checks them.",
       "Draw region on page 2"},
      {item(4, "ink_remains", ExportBlockCause(Kind::userRegionTooSmall)),
       "Page 5 reported ink_remains: after the white fill, 0.0% of the checked area still showed "
       "visible ink, while 0.0% of its pixels had changed.",
       "The region you drew did not cover all of the visible content: the pixel check still "
       "finds visible ink inside the area it measured, and your region does not cover that area, "
       "so the region was too small.",
       "Draw a larger region over the visible content on page 5, so the region covers the whole "
       "visible line, then preview again.",
       "Draw a larger region on page 5"},
      {item(1, "ink_remains", ExportBlockCause(Kind::appliedAreaTooSmall)),
       "Page 2 reported ink_remains: after the white fill, 0.0% of the checked area still showed "
       "visible ink, while 0.0% of its pixels had changed.",
       "The area that was applied was too small: the candidate box was filled, but visible ink "
       "still remained inside it, so it did not cover the whole visible line.",
       "Draw a region that covers the whole visible line on page 2, then preview again.",
       "Draw region on page 2"},
      {item(1, "ink_remains", ExportBlockCause(Kind::appliedAreaTooSmall), near),
       "Page 2 reported ink_remains: after the white fill, 0.0% of the checked area still showed "
       "visible ink, while 0.0% of its pixels had changed.",
       "The area that was applied was too small: the candidate box was filled, but visible ink "
       "still remained inside it, so it did not cover the whole visible line.",
       "Preview the nearby line and apply that area if it covers the visible content, or draw a "
       "region over the whole visible line on page 2.",
       "Draw region on page 2"},
      {item(0, "render_failed", ExportBlockCause(Kind::pageRenderFailed)),
       "Page 1 reported render_failed: the page could not be rendered for a before/after "
       "comparison.",
       "The page could not be rendered, so a before/after pixel comparison was impossible.",
       "Use region mode on page 1; this page cannot be pixel-verified on the text path.",
       "Draw region on page 1"},
      {item(0, "no_hit_geometry", ExportBlockCause(Kind::geometryUnusable)),
       "Page 1 reported no_hit_geometry: the hit box had no measurable size.",
       "The hit box has no usable geometry (zero size or outside the page), so there was nothing "
       "to compare.",
       "Draw a region over the visible content on page 1.", "Draw region on page 1"},
      {item(0, "hit_box_outside_page", ExportBlockCause(Kind::geometryUnusable)),
       "Page 1 reported hit_box_outside_page: the hit box lies outside the page bounds.",
       "The hit box has no usable geometry (zero size or outside the page), so there was nothing "
       "to compare.",
       "Draw a region over the visible content on page 1.", "Draw region on page 1"},
      {item(2, "weird_key", ExportBlockCause::other("weird_key")),
       "Page 3 failed the pixel check with weird_key.",
       "The pixel check failed with weird_key; no more specific cause is recorded.",
       "Draw a region over the visible content on page 3 and preview again.",
       "Draw region on page 3"},
      // Compared exactly: another spelling is an unknown key.
      {item(2, "Ink_Remains", ExportBlockCause::other("Ink_Remains")),
       "Page 3 failed the pixel check with Ink_Remains.",
       "The pixel check failed with Ink_Remains; no more specific cause is recorded.",
       "Draw a region over the visible content on page 3 and preview again.",
       "Draw region on page 3"},
  };
  for (const TextCase& c : cases) {
    // The rows share one loop, so the trace names the failing one. It prints the stored page
    // number, which is one less than the page in the expected texts.
    SCOPED_TRACE(c.item.detail + " on page " + std::to_string(c.item.page));
    EXPECT_EQ(T::whatFailed(c.item), c.whatFailed);
    EXPECT_EQ(T::cause(c.item), c.cause);
    EXPECT_EQ(T::nextStep(c.item), c.nextStep);
    EXPECT_EQ(T::drawRegionTitle(c.item), c.drawTitle);
  }
}

TEST(BlockedItemTextTest, TechnicalAndCandidateLines) {
  ExportBlockItem bare = item(1, "no_ink_in_hit_box", ExportBlockCause(Kind::textLayerMisaligned));
  // Parts without a value are left out: with no hit box and no applied area the line stops after
  // the box source, which is text_layer unless the item says otherwise.
  EXPECT_EQ(T::technicalLine(bare),
            "check text_layer+pixel · detail no_ink_in_hit_box  |  box source text_layer");
  // Without a candidate there is no line at all, so a caller has to check the result before
  // showing it.
  EXPECT_FALSE(T::candidateLine(bare));

  // Starting from a copy of the bare item shows that the extra parts of the line come from the
  // fields set below.
  ExportBlockItem boxed = bare;
  boxed.boxSource = "user_region";
  // The width 120.25 is an exact tie in binary and is expected as 120.2, the even neighbour, as
  // printf rounds it.
  boxed.hitBox = Rect{72, 640.5, 120.25, 14};
  // Given by the far corner: shown by its minimum corner and size.
  boxed.appliedBox = Rect{200, 110, -100, -10.04};
  boxed.candidate = Rect{70.5, 600, 130, 18.75};
  // The applied box runs from (200, 110) by -100 and -10.04, so its minimum corner is x 100 and y
  // 99.96, shown as 100.0, and its size is shown as 100.0 × 10.0.
  EXPECT_EQ(T::technicalLine(boxed),
            "check text_layer+pixel · detail no_ink_in_hit_box  |  box source user_region  |  "
            "hit box x 72.0, y 640.5, 120.2 × 14.0 pt  |  applied area x 100.0, y 100.0, 100.0 × "
            "10.0 pt");
  // Here the tie goes up: 18.75 is expected as 18.8, because 8 is the even digit.
  EXPECT_EQ(T::candidateLine(boxed),
            "Nearby candidate: x 70.5, y 600.0, 130.0 × 18.8 pt. Nothing has been applied yet.");
  EXPECT_EQ(T::previewTitle(boxed), "Preview (page 2)");
  EXPECT_EQ(T::useAreaTitle(boxed), "Use this area (page 2)");
}

}  // namespace
}  // namespace velkano
