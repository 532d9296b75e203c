// The working area's derived values and texts, as tables (no window involved).
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ui/workspace_figures.h"

namespace velkano {
namespace {

using Figures = WorkspaceFigures;

// Each row gives all three inputs and the one notice that must come out. The box tool never yields
// noTextLayer here, since a page without text can still be worked on with boxes.
TEST(WorkspaceFiguresTest, NoticeTable) {
  struct Case {
    bool scanned;
    CanvasTool tool;
    bool lacksText;
    Figures::Notice expected;
  };
  const Case cases[] = {
      // A scanned page wins over a missing text layer, with either tool.
      {true, CanvasTool::text, false, Figures::Notice::scannedPage},
      {true, CanvasTool::box, false, Figures::Notice::scannedPage},
      {true, CanvasTool::text, true, Figures::Notice::scannedPage},
      {true, CanvasTool::box, true, Figures::Notice::scannedPage},
      // A page without text: only while the text tool is active.
      {false, CanvasTool::text, true, Figures::Notice::noTextLayer},
      {false, CanvasTool::box, true, Figures::Notice::none},
      {false, CanvasTool::text, false, Figures::Notice::none},
  };
  // A row's inputs go into the failure message, with the tool as its enum number, because the rows
  // have no names of their own.
  for (const Case& c : cases) {
    EXPECT_EQ(Figures::notice(c.scanned, c.tool, c.lacksText), c.expected)
        << c.scanned << " " << static_cast<int>(c.tool) << " " << c.lacksText;
  }
}

// A page lacks its text layer only when its count is known and zero. A page index outside the
// vector means the count is unknown, which must not raise the notice.
TEST(WorkspaceFiguresTest, TextLayerCountsOnlyWithinTheCounts) {
  // Page 1 is the only one with a zero count. Index 3 is one past the end and -1 lies before the
  // start, so both check the bounds; the empty vector does the same for page 0.
  const std::vector<std::int64_t> counts = {12, 0, 5};
  EXPECT_FALSE(Figures::lacksTextLayer(0, counts));
  EXPECT_TRUE(Figures::lacksTextLayer(1, counts));
  EXPECT_FALSE(Figures::lacksTextLayer(3, counts));
  EXPECT_FALSE(Figures::lacksTextLayer(-1, counts));
  EXPECT_FALSE(Figures::lacksTextLayer(0, {}));
}

// The page index is 0-based and the label 1-based. canStepBack takes no count, so it stays true
// for an index past the end, while canStepForward needs a later page.
TEST(WorkspaceFiguresTest, PageLabelAndStepButtons) {
  struct Case {
    std::int64_t page;
    std::int64_t count;
    const char* label;
    bool back;
    bool forward;
  };
  // Index 7 of 3 pages is shown as the last page, "3/3", and allows only a step back. A count of 0
  // is shown as one page, "1/1", with both directions off.
  const Case cases[] = {
      {0, 0, "1/1", false, false}, {0, 1, "1/1", false, false}, {0, 3, "1/3", false, true},
      {1, 3, "2/3", true, true},   {2, 3, "3/3", true, false},  {7, 3, "3/3", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Figures::pageLabel(c.page, c.count), c.label);
    EXPECT_EQ(Figures::canStepBack(c.page), c.back);
    EXPECT_EQ(Figures::canStepForward(c.page, c.count), c.forward);
  }
  // steppedPage answers an optional: with no pages there is no target at all. With pages, a step
  // past either end stays put, so 2 + 1 of 3 gives 2 and 0 - 1 gives 0.
  EXPECT_FALSE(Figures::steppedPage(0, 1, 0));
  EXPECT_EQ(Figures::steppedPage(2, 1, 3), 2);
  EXPECT_EQ(Figures::steppedPage(0, -1, 3), 0);
  EXPECT_EQ(Figures::steppedPage(1, 1, 3), 2);
}

// A jump has an answer for every request in the table, unlike steppedPage, which has none for an
// empty document. The range is 0 to count - 1, and 0 when the count is 0.
TEST(WorkspaceFiguresTest, JumpTargetsAreClampedIntoTheDocument) {
  struct Case {
    std::int64_t request;
    std::int64_t count;
    std::int64_t expected;
  };
  // 999 of 3 pages becomes 2, the last index, and -5 becomes 0. With no pages, count - 1 would be
  // -1, so the lower bound has to win.
  const Case cases[] = {{-5, 3, 0}, {999, 3, 2}, {1, 3, 1}, {5, 0, 0},
                        {-1, 0, 0}, {3, 1, 0},   {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Figures::jumpTarget(c.request, c.count), c.expected)
        << c.request << " of " << c.count;
  }
}

// The second argument is the horizontal travel since the press. Moving left is negative and widens
// the panel, so the width is start minus travel, held between 260 and 520.
TEST(WorkspaceFiguresTest, PanelWidthFollowsTheDragWithinItsLimits) {
  EXPECT_EQ(Figures::draggedPanelWidth(330, -100), 430);
  EXPECT_EQ(Figures::draggedPanelWidth(330, -400), 520);
  EXPECT_EQ(Figures::draggedPanelWidth(330, 400), 260);
  EXPECT_EQ(Figures::draggedPanelWidth(430, 50), 380);
}

TEST(WorkspaceFiguresTest, CountsLeaveOutUnusableRegionsAndExcludedOnesFromTheSelected) {
  // The two hits differ only in their second argument. Selection is decided by the set of ids
  // passed to redactionCounts, which holds the first hit's id alone.
  TermHit selected("alpha", 0, "", {});
  TermHit unselected("alpha", 1, "", {});
  RegionSelection usable = RegionSelection::rectangle(0, {0.1, 0.1}, {0.3, 0.3}, {}, true, false);
  RegionSelection excluded =
      RegionSelection::rectangle(0, {0.4, 0.4}, {0.6, 0.6}, {}, false, false);
  // Both corners are the same point, so the rectangle has no area. The assertion below makes sure
  // it really is unusable before the counts rely on it.
  RegionSelection unusable = RegionSelection::rectangle(0, {0.1, 0.1}, {0.1, 0.1}, {}, true, false);
  ASSERT_TRUE(unusable.isUnusable());
  Figures::RedactionCounts counts =
      Figures::redactionCounts({selected, unselected}, {selected.id}, {usable, excluded, unusable});
  // Selected is one hit plus the usable region, 2. Total is two hits plus the usable and the
  // excluded region, 4; the unusable one enters neither sum.
  EXPECT_EQ(counts.selected, 2);
  EXPECT_EQ(counts.total, 4);
  EXPECT_EQ(Figures::redactionCountText(counts), "Selected 2 / 4");
}

// The noun follows the second number, not the first: "0 of 1 term" is singular, "1 of 2 terms"
// plural, and zero distinct texts take the plural.
TEST(WorkspaceFiguresTest, TermCountTakesTheSingularOnlyForOneDistinctText) {
  struct Case {
    std::int64_t active;
    std::int64_t distinct;
    const char* expected;
  };
  const Case cases[] = {{0, 0, "0 of 0 terms enabled"},
                        {0, 1, "0 of 1 term enabled"},
                        {1, 1, "1 of 1 term enabled"},
                        {1, 2, "1 of 2 terms enabled"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Figures::termCountText(c.active, c.distinct), c.expected);
  }
}

TEST(WorkspaceFiguresTest, AllTermsOffWarning) {
  // The warning is optional and depends on the first argument. With it true, the text has three
  // forms, for no region, one region and several; with it false there is no warning, however many
  // regions there are.
  EXPECT_EQ(Figures::allTermsOffWarning(true, 0),
            "No search terms are on. Turn one on, or draw a region: regions can still be "
            "exported.");
  EXPECT_EQ(Figures::allTermsOffWarning(true, 1),
            "No search terms are on. Only 1 region will be exported.");
  EXPECT_EQ(Figures::allTermsOffWarning(true, 2),
            "No search terms are on. Only 2 regions will be exported.");
  EXPECT_FALSE(Figures::allTermsOffWarning(false, 2));
}

// Two rules overlap in these rows: a shown preview always offers the way out, even while running,
// and a run disables the export button whether or not there is content.
TEST(WorkspaceFiguresTest, ExportBarButtons) {
  using Button = Figures::Button;
  struct Case {
    const char* name;
    bool previewShown;
    bool exportable;
    bool running;
    Button preview;
    Button exportButton;
  };
  const Button preview{"Preview", true, "Preview the redacted result"};
  const Button previewOff{"Preview", false, "Preview the redacted result"};
  const Button exitPreview{"Exit preview", true, "Leave preview and keep editing (Esc)"};
  const Button exportOn{"Export redacted PDF…", true, "Export the redacted PDF"};
  const Button exportNothing{"Export redacted PDF…", false,
                             "Select a text match or draw a region to enable export."};
  const Button exportRunning{"Running…", false, "Processing… please wait."};
  const Case cases[] = {
      {"idle with content", false, true, false, preview, exportOn},
      {"idle without content", false, false, false, previewOff, exportNothing},
      {"running", false, true, true, previewOff, exportRunning},
      {"running without content", false, false, true, previewOff, exportRunning},
      {"preview shown", true, true, false, exitPreview, exportOn},
      {"preview shown without content", true, false, false, exitPreview, exportNothing},
      {"preview shown while running", true, true, true, exitPreview, exportRunning},
  };
  // previewShown goes to previewButton only, so the rows with and without a preview must give the
  // same export button for equal content and running flags.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Figures::previewButton(c.previewShown, c.exportable, c.running), c.preview);
    EXPECT_EQ(Figures::exportButton(c.exportable, c.running), c.exportButton);
  }
}

// The arguments besides the typed text are a flag and a count; either one alone is enough to make
// the content exportable, even with an empty field.
TEST(WorkspaceFiguresTest, OnlySpacesTypedIsNothingToExport) {
  EXPECT_FALSE(Figures::hasExportableContent(false, 0, ""));
  // The no-break space takes two bytes in UTF-8, so trimming that knows only ASCII spaces would
  // leave it behind and take the field for a term.
  EXPECT_FALSE(Figures::hasExportableContent(false, 0, "  \t\n\u00a0"));
  EXPECT_TRUE(Figures::hasExportableContent(false, 0, " alpha "));
  EXPECT_TRUE(Figures::hasExportableContent(true, 0, ""));
  EXPECT_TRUE(Figures::hasExportableContent(false, 1, ""));
  EXPECT_FALSE(Figures::hasPendingTermText("   "));
}

// Progress is a fraction from 0 to 1. The label shows it in whole percent, the bar in thousandths,
// which lets the bar move between two percent values.
TEST(WorkspaceFiguresTest, ProgressLine) {
  // 12.5 percent rounds up to 13, where cutting off the decimals would give 12.
  EXPECT_EQ(Figures::percentText(0.125), "13%");
  EXPECT_EQ(Figures::percentText(0), "0%");
  EXPECT_EQ(Figures::percentText(1), "100%");
  // NaN compares false with every bound, so a plain clamp could let it through to the conversion
  // into an integer; it has to end as 0%.
  EXPECT_EQ(Figures::percentText(std::numeric_limits<double>::quiet_NaN()), "0%");
  EXPECT_EQ(Figures::progressBarValue(0.125), 125);
  EXPECT_EQ(Figures::progressBarValue(-1), 0);
  EXPECT_EQ(Figures::progressBarValue(7), 1000);
  // A step's own name wins. Only an empty one is replaced, by "Running…" or "Done" depending on
  // the running flag.
  EXPECT_EQ(Figures::progressStepText("Generate redaction preview", true),
            "Generate redaction preview");
  EXPECT_EQ(Figures::progressStepText("", true), "Running…");
  EXPECT_EQ(Figures::progressStepText("", false), "Done");
}

// Both the page and the flag are part of the key, so a change in either one gives a different
// text.
TEST(WorkspaceFiguresTest, StyleBoxIdentity) {
  EXPECT_EQ(Figures::styleBoxIdentity(0, false), "0-false");
  EXPECT_EQ(Figures::styleBoxIdentity(12, true), "12-true");
}

}  // namespace
}  // namespace velkano
