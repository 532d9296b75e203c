/*
 * Drives the blocked-export banner, sheet and panel through real button clicks, with fake runs in
 * place of the redaction work. The fixture opens a document, exports it and gets back a withheld
 * record, so each test starts with one block on page 2. Tests then click a button, let the event
 * loop settle and check the view, the state and the calls the fake recorded. Setting a field of
 * the state by hand does not count as updating a standalone panel: the tests call refresh() after
 * such a change before they look at it.
 */
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "model/verification_record_coding.h"
#include "state/state_runs.h"
#include "ui/blocked_panel.h"
#include "ui/content_view.h"
#include "ui/ui_harness.h"

namespace velkano::testing {
namespace {

// An undecodable file is reported as a test failure but still gives an empty record, so the caller
// carries on instead of reading an absent value.
VerificationRecord fixtureRecord(const std::string& name) {
  std::string bytes = readFile(std::filesystem::path(VELKANO_TEST_FIXTURES) / "model" / name);
  std::optional<VerificationRecord> record = VerificationRecordCoding::decode(bytes).record;
  EXPECT_TRUE(record.has_value()) << name;
  return record.value_or(VerificationRecord{});
}

// A window whose export of a two-page document (the term on page 2) came back as the
// withheld record: blocked on page 2 with a nearby candidate.
struct BlockedFixture {
  UiHarness h;
  FakeRuns fake;
  MainWindow* window = nullptr;
  std::filesystem::path input;
  std::filesystem::path output;
  // These two boxes repeat what the withheld record holds. The tests compare them with the jump
  // highlight and the recorded call, so they must change together with the fixture file.
  const Rect candidate{70.5, 600, 130, 18.75};
  const Rect hitBox{72, 640.5, 120.25, 14};

  // The order matters: the fake runners are in place before anything is exported, and the record
  // to return and the answer for the output path are set before exportRedacted() is called.
  BlockedFixture() {
    h.start();
    h.state().runners = fake.runners();
    window = h.app->newWindow();
    input = h.document("scan.pdf", {{"cover page"}, {"the secret line"}});
    h.open(input);
    h.state().addTerm("secret");
    fake.record = fixtureRecord("withheld.record.json");
    fake.writeOutput = false;
    output = h.dir.path() / "scan_redacted.pdf";
    h.dialogs.answers.push_back(output);
    h.state().exportRedacted();
    runAll();
  }
  // Settles after each released job, because handling one result can queue further work; it ends
  // when nothing is left to release.
  void runAll() {
    UiHarness::settle();
    while (h.runner.releaseOne()) {
      UiHarness::settle();
    }
  }
  ContentView& view() const { return window->content(); }
};

// The panel on its own, in a host widget of the test.
struct StandalonePanel {
  // Declared before the panel, which takes its address on construction. The host is shown because
  // a child widget counts as visible only when its parents are.
  QWidget host;
  BlockedPanel* panel;
  StandalonePanel(AppState& state, ContentView& view)
      : panel(new BlockedPanel(state, view, &host)) {
    host.show();
  }
};

TEST(BlockedPanelTest, BannerReviewOpensTheNoticesSheet) {
  BlockedFixture f;
  ASSERT_TRUE(f.h.state().exportBlock());
  BlockedBanner* banner = f.view().exportBanner();
  ASSERT_TRUE(banner->isVisible());
  // The block alone raises the banner; the sheet waits for the click.
  EXPECT_FALSE(f.view().showBlocked());
  banner->reviewButton()->click();
  UiHarness::settle();
  EXPECT_TRUE(f.view().showBlocked());
  EXPECT_NE(f.view().noticesSheet(), nullptr);
  // In a dialog, Qt lets Enter press an auto-default button, so the flag has to be off.
  EXPECT_FALSE(banner->reviewButton()->autoDefault());
}

TEST(BlockedPanelTest, PreviewClosesTheSheetAndShowsTheCandidateOnItsPage) {
  BlockedFixture f;
  StandalonePanel s(f.h.state(), f.view());
  ASSERT_TRUE(s.panel->isVisible());
  ASSERT_EQ(s.panel->explanations().size(), 1u);
  BlockedItemExplanation* item = s.panel->explanations().front();
  ASSERT_NE(item->previewButton(), nullptr);
  // With a candidate on offer, the item has the preview and use-area buttons instead of the
  // draw-region one.
  EXPECT_EQ(item->drawRegionButton(), nullptr);
  EXPECT_EQ(item->previewButton()->text(), "Preview (page 2)");
  EXPECT_EQ(item->useAreaButton()->text(), "Use this area (page 2)");
  EXPECT_EQ(item->findChild<QLabel*>("blockedItemCandidate")->text(),
            "Nearby candidate: x 70.5, y 600.0, 130.0 × 18.8 pt. Nothing has been applied yet.");

  // The sheet is opened first so that the click has something to close.
  f.view().setShowBlocked(true);
  UiHarness::settle();
  item->previewButton()->click();
  UiHarness::settle();
  EXPECT_FALSE(f.view().showBlocked());
  EXPECT_EQ(f.view().noticesSheet(), nullptr);
  ASSERT_TRUE(f.view().jumpTarget());
  EXPECT_EQ(f.view().jumpTarget()->url, f.input);
  // The target holds the zero-based page, while the sheet's title says page 2.
  EXPECT_EQ(f.view().jumpTarget()->page, 1);
  EXPECT_EQ(f.view().jumpTarget()->highlight, f.candidate);
  ASSERT_NE(f.view().jumpSheet(), nullptr);
  EXPECT_EQ(f.view().jumpSheet()->titleLabel()->text(), "Go to page 2");
  // Nothing was applied.
  EXPECT_EQ(f.fake.calls.size(), 1u);
  EXPECT_TRUE(f.h.state().exportBlock());
}

TEST(BlockedPanelTest, UseThisAreaWaitsForTheRunAndReRunsWithTheCandidate) {
  BlockedFixture f;
  StandalonePanel s(f.h.state(), f.view());
  BlockedItemExplanation* item = s.panel->explanations().front();
  QPushButton* use = item->useAreaButton();
  EXPECT_FALSE(use->autoDefault());
  EXPECT_FALSE(use->isDefault());

  // Set by hand to imitate a run in progress. Only the button that would start another run is
  // disabled; previewing just shows a page and stays available.
  f.h.state().isRunning = true;
  s.panel->refresh();
  EXPECT_FALSE(use->isEnabled());
  EXPECT_TRUE(item->previewButton()->isEnabled());
  f.h.state().isRunning = false;
  s.panel->refresh();
  EXPECT_TRUE(use->isEnabled());

  // The re-check answers that ink remains inside the accepted area.
  VerificationRecord again = fixtureRecord("withheld.record.json");
  // Turns the record into the answer to an accepted candidate: the box checked afterwards is the
  // candidate itself, and ink is still found in it.
  PixelCheckRecord& check = again.pixel_checks->front();
  check.detail = "ink_remains";
  check.candidate_accepted = true;
  check.hit_box_after = RecordBox{70.5, 600, 130, 18.75};
  check.ink_fraction = 0.0234;
  check.changed_fraction = 0.5;
  f.fake.record = again;

  f.view().setShowBlocked(true);
  UiHarness::settle();
  use->click();
  // Checked before runAll(), so the sheet closes and the status changes at the click, not when the
  // run ends.
  EXPECT_FALSE(f.view().showBlocked());
  EXPECT_EQ(f.h.state().status(), "Applying the candidate area on page 2 and re-checking pixels…");
  f.runAll();
  ASSERT_EQ(f.fake.calls.size(), 2u);
  // Call 0 is the fixture's export. The new call carries the original hit box beside the candidate
  // and writes to the same output path.
  const FakeRuns::Call& call = f.fake.calls[1];
  EXPECT_TRUE(call.candidateRun);
  EXPECT_EQ(call.candidatePage, 1);
  EXPECT_EQ(call.candidateBox, f.candidate);
  EXPECT_EQ(call.hitBox, f.hitBox);
  EXPECT_EQ(call.output, f.output);

  // Blocked again: no candidate is offered any more, only the draw-region button, which
  // selects the box tool and closes the sheet, so that the page is in sight.
  ASSERT_TRUE(f.h.state().exportBlock());
  s.panel->refresh();
  ASSERT_EQ(s.panel->explanations().size(), 1u);
  // The item is fetched again because the refresh may have replaced the earlier widget.
  item = s.panel->explanations().front();
  EXPECT_EQ(item->previewButton(), nullptr);
  EXPECT_EQ(item->useAreaButton(), nullptr);
  EXPECT_EQ(item->findChild<QLabel*>("blockedItemCandidate"), nullptr);
  ASSERT_NE(item->drawRegionButton(), nullptr);
  EXPECT_EQ(item->drawRegionButton()->text(), "Draw region on page 2");
  f.view().setShowBlocked(true);
  UiHarness::settle();
  item->drawRegionButton()->click();
  UiHarness::settle();
  EXPECT_EQ(f.h.state().canvasTool(), CanvasTool::box);
  EXPECT_FALSE(f.view().showBlocked());
  EXPECT_EQ(f.view().noticesSheet(), nullptr);
  EXPECT_EQ(f.h.state().status(),
            "Draw a box over the content on page 2. Region redaction rewrites image pixels and "
            "blocks if verification fails.");
  bool inkSentence = false;
  for (QLabel* label : item->findChildren<QLabel*>()) {
    // Looks through all the labels and needs one match; the figures come from the fractions 0.0234
    // and 0.5 set above.
    inkSentence |= label->text() ==
                   "Page 2 reported ink_remains: after the white fill, 2.3% of the checked area "
                   "still showed visible ink, while 50.0% of its pixels had changed.";
  }
  EXPECT_TRUE(inkSentence);
}

TEST(BlockedPanelTest, ABlockWithoutItemsOffersRegionModeOnTheFirstPage) {
  BlockedFixture f;
  // Replaces the fixture's block with one that has no items, so no page is named and the button
  // falls back to page 1.
  f.h.state().exportBlock = ExportBlock{UUID::random(), {}};
  StandalonePanel s(f.h.state(), f.view());
  EXPECT_TRUE(s.panel->explanations().empty());
  ASSERT_NE(s.panel->openRegionModeButton(), nullptr);
  f.view().setShowBlocked(true);
  UiHarness::settle();
  s.panel->openRegionModeButton()->click();
  UiHarness::settle();
  EXPECT_EQ(f.h.state().canvasTool(), CanvasTool::box);
  EXPECT_FALSE(f.view().showBlocked()) << "the sheet is out of the way";
  EXPECT_TRUE(f.h.state().status().starts_with("Draw a box over the content on page 1."));

  // The block goes away: so does the panel.
  f.h.state().exportBlock = std::nullopt;
  s.panel->refresh();
  EXPECT_FALSE(s.panel->isVisible());
}

TEST(BlockedPanelTest, WithoutInputThePreviewIsDisabled) {
  BlockedFixture f;
  StandalonePanel s(f.h.state(), f.view());
  // Only the preview depends on the input here; the use-area button stays enabled.
  f.h.state().inputURL = std::nullopt;
  s.panel->refresh();
  BlockedItemExplanation* item = s.panel->explanations().front();
  EXPECT_FALSE(item->previewButton()->isEnabled());
  EXPECT_TRUE(item->useAreaButton()->isEnabled());
}

TEST(BlockedPanelTest, RecordTextsAreShownLiterally) {
  BlockedFixture f;
  // Qt labels guess the format by default and would render this as rich text, hiding the tags.
  const QString crafted = "<b>x</b><img src=y.png>";
  ExportBlockItem item;
  item.id = UUID::random();
  item.page = 1;
  item.detail = crafted.toStdString();
  item.cause = ExportBlockCause::other(crafted.toStdString());
  item.path = crafted.toStdString();
  item.boxSource = crafted.toStdString();
  f.h.state().exportBlock = ExportBlock{UUID::random(), {item}};
  // Lets the banner take up the new block before its labels are collected.
  UiHarness::settle();
  StandalonePanel s(f.h.state(), f.view());
  int literal = 0;
  QList<QLabel*> labels = s.panel->findChildren<QLabel*>();
  labels += f.view().exportBanner()->findChildren<QLabel*>();
  for (QLabel* label : labels) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Adds one per label, however often the text occurs in it: the technical line holds it as
    // path, detail and box source but counts once.
    literal += label->text().contains(crafted);
  }
  // What failed, cause and the technical line.
  EXPECT_EQ(literal, 3);
  // Tooltips guess the format too and have no setting for plain text, so the raw tag must not
  // reach them.
  for (QWidget* widget : s.panel->findChildren<QWidget*>()) {
    EXPECT_FALSE(widget->toolTip().contains("<b>"));
  }
}

}  // namespace
}  // namespace velkano::testing
