/*
 * Composes the English wording for a failed check from the item's fields, without keeping any
 * state. Two fields steer the choice: the detail code, compared as a literal string, says what was
 * measured, and the kind of cause selects the reason and the advice. A candidate box further
 * changes some of the sentences. Codes and kinds without wording of their own end in a general
 * sentence, so whatFailed(), cause() and nextStep() still return a text for them.
 */
#include "ui/blocked_item_text.h"

#include "platform/number_text.h"

namespace velkano {

namespace {

using Kind = ExportBlockCause::Kind;

// Items count pages from zero while the reader counts from one: page 0 gives "1". The texts and
// button titles below take their number from here, so they agree with each other.
std::string pageNumber(const ExportBlockItem& item) {
  return NumberText::integer(item.page + 1);
}

std::string onePlace(double value) {
  return NumberText::fixed(value, 1);
}

}  // namespace

std::string BlockedItemText::percent(double fraction) {
  return NumberText::fixed(fraction * 100.0, 1) + "%";
}

std::string BlockedItemText::boxText(std::string_view prefix, const Rect& box) {
  // Standardizing first makes the text name the minimum corner with a positive size: x 50 with
  // width -20 is written as x 30.0 and width 20.0.
  Rect b = box.standardized();
  return std::string(prefix) + "x " + onePlace(b.x) + ", y " + onePlace(b.y) + ", " +
         onePlace(b.width) + " × " + onePlace(b.height) + " pt";
}

std::string BlockedItemText::pageTitle(const ExportBlockItem& item) {
  return "Page " + pageNumber(item);
}

// The codes must match exactly, including case, and the code is repeated in the sentence so that
// it can be matched with the technical line.
std::string BlockedItemText::whatFailed(const ExportBlockItem& item) {
  const std::string page = "Page " + pageNumber(item);
  const std::string& detail = item.detail;
  // Uses both measurements: an ink fraction of 0.021 and a changed fraction of 0.874 read as 2.1%
  // still showing ink while 87.4% of the pixels had changed.
  if (detail == "ink_remains") {
    return page + " reported ink_remains: after the white fill, " + percent(item.inkFraction) +
           " of the checked area still showed visible ink, while " + percent(item.changedFraction) +
           " of its pixels had changed.";
  }
  if (detail == "ink_beside_box") {
    return page +
           " reported ink_beside_box: visible ink runs on past the edge of the checked box "
           "without a gap and was left unchanged, so the printed word is wider than the box.";
  }
  if (detail == "no_ink_in_hit_box") {
    return page +
           " reported no_ink_in_hit_box: the checked box contained no visible ink at all, so "
           "removal inside it could not be proven.";
  }
  // Only the changed fraction matters here: 0.004 reads as "only 0.4% of the checked pixels
  // changed".
  if (detail == "pixels_unchanged") {
    return page + " reported pixels_unchanged: only " + percent(item.changedFraction) +
           " of the checked pixels changed, below the proof threshold.";
  }
  if (detail == "render_failed") {
    return page +
           " reported render_failed: the page could not be rendered for a before/after "
           "comparison.";
  }
  if (detail == "no_hit_geometry") {
    return page + " reported no_hit_geometry: the hit box had no measurable size.";
  }
  if (detail == "hit_box_outside_page") {
    return page + " reported hit_box_outside_page: the hit box lies outside the page bounds.";
  }
  // An unknown code is printed as it came, so a new one still shows up in the text before it has a
  // sentence here.
  return page + " failed the pixel check with " + detail + ".";
}

// The kind picks the branch, and within some branches the detail refines it. The recurring split
// is between ink that runs on past the edge ("ink_beside_box") and ink left inside the checked
// area, because the two say different things about how the box missed.
std::string BlockedItemText::cause(const ExportBlockItem& item) {
  switch (item.cause.kind()) {
    // This kind has three wordings. Only the blank-paper case looks at the candidate, since only
    // there can the text point to a separate visible line nearby.
    case Kind::textLayerMisaligned:
      if (item.detail == "no_ink_in_hit_box") {
        return item.candidate
                   ? "The hidden text layer and the image are out of alignment: the OCR box sits "
                     "on blank paper while a separate visible line sits nearby. Filling the "
                     "text-layer box cannot cover that visible line."
                   : "The hidden text layer and the image are out of alignment: the OCR box sits "
                     "on blank paper, so there is no visible content where the removal was "
                     "applied.";
      }
      if (item.detail == "ink_beside_box") {
        return "The hidden text layer and the image are out of alignment: the white fill "
               "covered the text-layer box, but the printed word runs on past its edge, so the "
               "visible glyphs beside that box were left as they were.";
      }
      // Reached for the remaining details of this kind, not just "ink_remains"; a new detail that
      // does not mean ink inside the area needs its own test above.
      return "The hidden text layer and the image are out of alignment: the white fill covered "
             "the text-layer box, but visible ink still sits inside the checked area, so the "
             "visible glyphs extend past that box.";
    case Kind::userRegionTooSmall:
      if (item.detail == "ink_beside_box") {
        return "The region you drew did not cover all of the visible content: the pixel check "
               "finds visible ink running on past the area it measured, and your region does "
               "not cover it, so the region was too small.";
      }
      return "The region you drew did not cover all of the visible content: the pixel check "
             "still finds visible ink inside the area it measured, and your region does not "
             "cover that area, so the region was too small.";
    case Kind::appliedAreaTooSmall:
      if (item.detail == "ink_beside_box") {
        return "The area that was applied was too small: the candidate box was filled, but "
               "visible ink runs on past its edge, so it did not cover the whole printed word.";
      }
      return "The area that was applied was too small: the candidate box was filled, but "
             "visible ink still remained inside it, so it did not cover the whole visible line.";
    case Kind::rasterNotReached:
      return "The removal never reached the page pixels: the checked pixels did not change, so "
             "the visible content is painted on a layer the raster removal does not touch (for "
             "example an overlay image or content painted after the text layer).";
    case Kind::pageRenderFailed:
      return "The page could not be rendered, so a before/after pixel comparison was "
             "impossible.";
    case Kind::geometryUnusable:
      return "The hit box has no usable geometry (zero size or outside the page), so there was "
             "nothing to compare.";
    // Leaves the switch for the general sentence below. There is no default label, so compilers
    // that check enum switches can warn about a kind that was not handled.
    case Kind::other:
      break;
  }
  return "The pixel check failed with " + item.cause.text() +
         "; no more specific cause is recorded.";
}

// The advice has to fit the buttons BlockedItemExplanation offers: previewing and applying are
// mentioned only when there is a candidate, otherwise the text leads to drawing a region.
std::string BlockedItemText::nextStep(const ExportBlockItem& item) {
  const std::string page = pageNumber(item);
  switch (item.cause.kind()) {
    // Both kinds share their advice, because what the user can do next depends on the candidate
    // and not on why the box missed.
    case Kind::textLayerMisaligned:
    case Kind::appliedAreaTooSmall:
      // For ink running past the edge the candidate is described as the widened area; for other
      // details it is described as a nearby line.
      if (item.candidate && item.detail == "ink_beside_box") {
        return "Preview the widened area and apply it if it covers the whole printed word, or "
               "draw a region over the whole visible line on page " +
               page + ".";
      }
      // Adjacent literals are joined before + applies, so each branch is one sentence with the
      // page number added, and both branches are std::string.
      return item.candidate
                 ? "Preview the nearby line and apply that area if it covers the visible "
                   "content, or draw a region over the whole visible line on page " +
                       page + "."
                 : "Draw a region that covers the whole visible line on page " + page +
                       ", then preview again.";
    case Kind::userRegionTooSmall:
      return "Draw a larger region over the visible content on page " + page +
             ", so the region covers the whole visible line, then preview again.";
    case Kind::rasterNotReached:
      return "Draw a region over the visible content on page " + page +
             "; the region pass rewrites image pixels and re-checks them.";
    case Kind::pageRenderFailed:
      return "Use region mode on page " + page +
             "; this page cannot be pixel-verified on the text path.";
    case Kind::geometryUnusable:
      return "Draw a region over the visible content on page " + page + ".";
    case Kind::other:
      break;
  }
  return "Draw a region over the visible content on page " + page + " and preview again.";
}

// Check, detail and box source are written in each case; the two boxes are optional, and an absent
// one is left out together with its separator.
std::string BlockedItemText::technicalLine(const ExportBlockItem& item) {
  std::string line = "check " + item.path + " · detail " + item.detail;
  line += "  |  box source " + item.boxSource;
  if (item.hitBox) {
    line += "  |  " + boxText("hit box ", *item.hitBox);
  }
  if (item.appliedBox) {
    line += "  |  " + boxText("applied area ", *item.appliedBox);
  }
  return line;
}

// The result does more than supply text: BlockedItemExplanation takes nullopt as the sign to offer
// the draw-region button instead of preview and use-area.
std::optional<std::string> BlockedItemText::candidateLine(const ExportBlockItem& item) {
  if (!item.candidate) {
    return std::nullopt;
  }
  return boxText("Nearby candidate: ", *item.candidate) + ". Nothing has been applied yet.";
}

std::string BlockedItemText::previewTitle(const ExportBlockItem& item) {
  return "Preview (page " + pageNumber(item) + ")";
}

std::string BlockedItemText::useAreaTitle(const ExportBlockItem& item) {
  return "Use this area (page " + pageNumber(item) + ")";
}

std::string BlockedItemText::drawRegionTitle(const ExportBlockItem& item) {
  // The parentheses are needed because + binds tighter than ?:, and without them the page number
  // would be added to the second title only.
  return (item.cause.kind() == Kind::userRegionTooSmall ? "Draw a larger region on page "
                                                        : "Draw region on page ") +
         pageNumber(item);
}

}  // namespace velkano
