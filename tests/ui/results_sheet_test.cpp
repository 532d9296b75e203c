// The "Verification results" and "Notices & fallbacks" sheets and the result actions bar, on
// the state's doubles with fake runs handing back chosen records.
#include <QApplication>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "record/receipt_writer.h"
#include "support/external_tools.h"
#include "ui/content_view.h"
#include "ui/export_run.h"
#include "ui/line_elided_label.h"
#include "ui/ui_style.h"

namespace velkano::testing {
namespace {

// A three-page document exported through fake runs that hand back `record`.
struct ResultsFixture {
  UiHarness h;
  // Holds the record the next run hands back. run() overwrites it before its export; a test with a
  // record from elsewhere assigns it directly.
  FakeRuns fake;
  MainWindow* window = nullptr;

  // The order matters: start() comes before `h.app` is used, and the loop is settled last so that
  // a test finds the window shown and its queued updates served.
  ResultsFixture() {
    h.start();
    window = h.app->newWindow();
    window->show();
    UiHarness::settle();
  }
  ContentView& view() { return window->content(); }
  AppState& state() { return h.state(); }

  // The exported document has three pages whatever the record says, so the page figures a test
  // sees come from the record: with pages {0, 2} the sheet reads "2 pages checked".
  void run(const VerificationRecord& record) {
    fake.record = record;
    exportThrough(h, fake, h.document("doc.pdf", {{"alpha"}, {"beta"}, {"gamma"}}),
                  h.dir.path() / "doc_redacted.pdf");
  }
  // Needs an open sheet, since it hands out a reference. A test that expects none asks
  // view().resultsSheet() for the pointer instead.
  ResultsSheet& sheet() {
    ResultsSheet* sheet = view().resultsSheet();
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }
  // Searches the whole widget tree below `in` by object name. The result is null when no label has
  // that name and a single one when several do, so repeated rows are looked up with findChildren.
  QLabel* label(QWidget& in, const char* name) { return in.findChild<QLabel*>(name); }
};

// Starts from the fake's passing record and replaces what the tests vary. Pages are zero-based
// here and one-based on screen: {0, 1, 2} is shown as "1–3".
VerificationRecord runRecord(Outcome outcome, std::vector<std::int64_t> pages, bool output) {
  VerificationRecord r = FakeRuns::passRecord();
  r.outcome = outcome;
  r.rule_snapshot.mode = "precision";
  r.rule_snapshot.pages = std::move(pages);
  // A file record is only added here: with false, `output` stays as passRecord() left it.
  if (output) {
    r.output = FileRecord{"doc_redacted.pdf", 100, std::string(64, 'a'), 3};
  }
  // Replaces the whole list, so a passing check "A" is the sole entry until a test appends or
  // assigns others.
  r.checks = {CheckResult{"A", "pass", 0, std::string("Target text re-checked.")}};
  return r;
}

// Counts the Escape presses that reach it.
class EscapeCounter : public QWidget {
 public:
  int escapes = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The comparison adds 1 for Escape and 0 for another key.
    escapes += event->key() == Qt::Key_Escape;
    QWidget::keyPressEvent(event);
  }
};

// A strict outcome still counts as passed: the three pages of the record fold into "1–3" in green,
// and the blocked figures stay at their empty values, a dash for the page list and "0" for the
// count.
TEST(ResultsSheetTest, AStrictRunOpensTheWindowModalSheetWithItsFigures) {
  ResultsFixture f;
  f.run(runRecord(Outcome::strict, {0, 1, 2}, true));
  ASSERT_TRUE(f.state().resultsSheetPresented());
  ResultsSheet& sheet = f.sheet();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  // The sheet is a window of its own, so the main window is reached through its parent and not
  // through sheet.window().
  EXPECT_EQ(sheet.parentWidget()->window(), f.window);
  EXPECT_EQ(sheet.size(), QSize(720, 520));
  // Equal minimum and maximum sizes mean that the user can't resize the sheet.
  EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
  EXPECT_EQ(f.label(sheet, "outcomeBadge")->text(), "Pass · Strict");
  EXPECT_EQ(f.label(sheet, "resultsSummary")->text(), "3 pages checked · all passed.");
  EXPECT_EQ(f.label(sheet, "pagesPassed")->text(), "1–3");
  EXPECT_EQ(f.label(sheet, "pagesPassed")->palette().color(QPalette::WindowText),
            UiStyle::color(UiColor::green));
  EXPECT_EQ(f.label(sheet, "pagesBlocked")->text(), "—");
  EXPECT_EQ(f.label(sheet, "blockedChecks")->text(), "0");
  EXPECT_EQ(f.label(sheet, "pagesPassed")->textInteractionFlags(), Qt::TextSelectableByMouse);
  // A push button inside a QDialog is auto-default unless told otherwise, and Return would then
  // press it. Both flags must be off on each button of the sheet.
  for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
  }
  // The record's notices follow the results group.
  EXPECT_FALSE(sheet.noticesGroup().isVisible());
  // isHidden() reads the button's own flag, so the answer doesn't depend on whether its parents
  // are on screen.
  EXPECT_FALSE(f.view().resultActions()->resultsButton()->isHidden());
}

// The written file alone must not make the run look good. Pages 0 and 2 were checked, so the
// summary counts two, yet the list of passed pages is empty and the badge says "Failed".
TEST(ResultsSheetTest, AFailedRecordWithAnOutputIsNotShownAsPassed) {
  ResultsFixture f;
  f.run(runRecord(Outcome::fail, {0, 2}, true));
  ResultsSheet& sheet = f.sheet();
  EXPECT_EQ(f.label(sheet, "outcomeBadge")->text(), "Failed");
  EXPECT_EQ(f.label(sheet, "resultsSummary")->text(),
            "2 pages checked · verification failed: see Details.");
  EXPECT_EQ(f.label(sheet, "pagesPassed")->text(), "—");
  // Green is kept for a real page list; the dash that stands for none takes the secondary colour.
  EXPECT_EQ(f.label(sheet, "pagesPassed")->palette().color(QPalette::WindowText),
            UiStyle::color(UiColor::secondary));
}

TEST(ResultsSheetTest, EscapeClosesTheSheetWhateverHasFocusAndOnlyInItsOwnWindow) {
  ResultsFixture f;
  f.run(runRecord(Outcome::pass, {0}, true));
  // Kept as a pointer, so that later checks can tell this very sheet from one closed and opened
  // again.
  ResultsSheet* sheet = f.view().resultsSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->escapeModifier().monitoring());

  // Escape in another top-level window: a second main window, the settings window, any
  // window of ours. The sheet stays and the key reaches that window.
  MainWindow* second = f.h.app->newWindow();
  second->show();
  f.h.app->showSettings();
  EscapeCounter other;
  other.show();
  UiHarness::settle();
  // The first two windows only have to leave the sheet alone. The counting widget also proves that
  // the key arrived and was not swallowed on the way.
  QTest::keyClick(second, Qt::Key_Escape);
  QTest::keyClick(f.h.app->settingsView(), Qt::Key_Escape);
  QTest::keyClick(&other, Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_EQ(other.escapes, 1);
  EXPECT_EQ(f.view().resultsSheet(), sheet);
  EXPECT_TRUE(f.state().resultsSheetPresented());

  // Other keys pass; Escape with a button focused closes the sheet and reaches no button.
  QPushButton* close = sheet->closeButton();
  close->setFocus();
  int clicks = 0;
  // Listens to `pressed` rather than `clicked`, because it fires as soon as a button goes down,
  // even if no click follows.
  QObject::connect(close, &QPushButton::pressed, [&] { ++clicks; });
  // Tab is the counterexample: it goes to the same focused button, but the sheet has to survive
  // it.
  QTest::keyClick(close, Qt::Key_Tab);
  UiHarness::settle();
  EXPECT_EQ(f.view().resultsSheet(), sheet);
  QTest::keyClick(close, Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(f.state().resultsSheetPresented());
  EXPECT_EQ(f.view().resultsSheet(), nullptr);
  // With the sheet gone, Escape must be available to the canvas.
  EXPECT_TRUE(f.state().canvasEscapeEnabled());
}

// Drives the modifier on a bare widget: monitoring starts with show, ends with hide and starts
// anew with the next show. Only in between does Escape run the callback.
TEST(ResultsSheetTest, TheEscapeMonitorLivesFromShowToHideOnce) {
  QWidget content;
  int ran = 0;
  auto* modifier = new DismissOnEscapeModifier(&content, [&] { ++ran; });
  // Creating the modifier on a widget that is still hidden must not start the monitor.
  EXPECT_FALSE(modifier->monitoring());
  content.show();
  EXPECT_TRUE(modifier->monitoring());
  // A second show event without a hide in between must not install another monitor, or one Escape
  // would run the callback twice.
  QShowEvent again;
  QApplication::sendEvent(&content, &again);
  UiHarness::settle();
  EXPECT_EQ(content.findChildren<EscapeMonitor*>().size(), 1u);
  QTest::keyClick(&content, Qt::Key_Escape);
  EXPECT_EQ(ran, 1);
  content.hide();
  EXPECT_FALSE(modifier->monitoring());
  // The widget is hidden now, so the count has to stay at 1.
  QTest::keyClick(&content, Qt::Key_Escape);
  EXPECT_EQ(ran, 1);
  // monitoring() is false right after hide(), while the monitor object is only looked for once the
  // loop has been served.
  UiHarness::settle();
  EXPECT_TRUE(content.findChildren<EscapeMonitor*>().empty());
  content.show();
  EXPECT_TRUE(modifier->monitoring());
}

// The record names zero-based page 2. The button shows it as "Go to page 3", while the jump
// request carries the 2 unchanged. The jump must not close the sheet, so that the user can go on
// reading the checks.
TEST(ResultsSheetTest, GoToPageRequestsTheJumpAndLeavesTheSheetOpen) {
  ResultsFixture f;
  VerificationRecord r = runRecord(Outcome::fail, {2}, true);
  // Appended to the passing check "A", so the list holds one check of each kind and the test can
  // show that a pass gets no button.
  r.checks.push_back(CheckResult{"E", "fail", 1, std::string("Page geometry differs.")});
  f.run(r);
  ResultsSheet& sheet = f.sheet();
  VerificationResults& results = sheet.results();
  EXPECT_FALSE(results.details().isVisible());
  results.detailsToggle().click();
  UiHarness::settle();
  // The open state is kept by the view and not by the toggle, so both the flag and the visible
  // details are checked after a click.
  EXPECT_TRUE(f.view().showResultDetails());
  EXPECT_TRUE(results.details().isVisible());
  EXPECT_EQ(results.detailsToggle().accessibleDescription(), "Collapses the verification details.");
  std::vector<QPushButton*> goes;
  for (QPushButton* button : results.findChildren<QPushButton*>("goToPage")) {
    goes.push_back(button);
  }
  ASSERT_EQ(goes.size(), 1u) << "only the failed check";
  EXPECT_EQ(goes.front()->text(), "Go to page 3");
  goes.front()->click();
  EXPECT_EQ(f.state().jumpRequest(), 2);
  UiHarness::settle();
  EXPECT_EQ(f.view().resultsSheet(), &sheet);
  EXPECT_TRUE(sheet.isVisible());

  // The disclosure and its hover stay the main view's flags.
  QPointF inside(4, 4);
  // The hover events are built and sent by hand, so the test doesn't depend on where the real
  // cursor is.
  QEnterEvent enter(inside, inside, inside);
  QApplication::sendEvent(&results.detailsToggle(), &enter);
  EXPECT_TRUE(f.view().hoverResultDetailsRow());
  EXPECT_TRUE(results.detailsToggle().hovered());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&results.detailsToggle(), &leave);
  EXPECT_FALSE(f.view().hoverResultDetailsRow());
  results.detailsToggle().click();
  UiHarness::settle();
  EXPECT_FALSE(f.view().showResultDetails());
  EXPECT_FALSE(results.details().isVisible());
}

// Takes the bar through reveal, copy and receipt export. The jobs wait in the held runner, so each
// click is followed by a loop that releases them one at a time until none is left.
TEST(ResultsSheetTest, ResultActionsRevealCopyAndExportTheReceipt) {
  ResultsFixture f;
  f.run(runRecord(Outcome::pass, {0}, true));
  ResultActions& bar = *f.view().resultActions();
  // Both paths are dereferenced below, so the test stops here if the run left either one unset.
  ASSERT_TRUE(f.state().outputURL() && f.state().recordURL());
  EXPECT_EQ(bar.revealOutputButton()->text(), "Show PDF in file manager");
  EXPECT_EQ(bar.revealRecordButton()->text(), "Show record in file manager");
  // Closed first, so that the check at the end proves that the "Results…" button opened a sheet.
  f.view().resultsSheet()->reject();
  UiHarness::settle();

  bar.revealOutputButton()->click();
  bar.revealRecordButton()->click();
  // Asked away from the main thread.
  while (f.h.runner.releaseOne()) {
    // Serves the main queue after each job, so that what the job hands back is handled before the
    // next one is released.
    UiHarness::settle();
  }
  // Comparing the whole list proves the order, output before record, and also that the export
  // itself revealed nothing.
  EXPECT_EQ(f.h.paper.browser.shown,
            (std::vector<std::filesystem::path>{*f.state().outputURL(), *f.state().recordURL()}));

  bar.copySummaryButton()->click();
  while (f.h.runner.releaseOne()) {
    UiHarness::settle();
  }
  ASSERT_EQ(f.h.paper.clipboard.texts.size(), 1u);
  // Compared with the writer's own text for the state's last record, so a change of wording there
  // needs no change here.
  EXPECT_EQ(f.h.paper.clipboard.texts.front(), ReceiptWriter::summaryText(*f.state().lastRecord()));
  UiHarness::settle();
  // The status line may cut its visible text to fit, so the comparison uses the uncut text.
  EXPECT_EQ(bar.statusLabel()->fullText(), "Verification record summary copied to the clipboard.");

  const std::filesystem::path receipt = f.h.dir.path() / "receipt.pdf";
  // The answer has to be queued before the click, since the fake dialog takes it from this list
  // instead of asking a user.
  f.h.dialogs.answers.push_back(receipt);
  bar.exportReceiptButton()->click();
  UiHarness::settle();
  while (f.h.runner.releaseOne()) {
    UiHarness::settle();
  }
  ASSERT_TRUE(std::filesystem::exists(receipt));
  EXPECT_EQ(f.h.paper.browser.shown.back(), receipt);
  // GTEST_SKIP returns from the test, so the steps below run only where pdftotext is installed.
  if (!haveProgram("pdftotext")) {
    GTEST_SKIP() << "pdftotext not installed";
  }
  std::string text = popplerText(receipt);
  EXPECT_NE(text.find("Verification Receipt"), std::string::npos) << text;
  EXPECT_NE(text.find("doc_redacted.pdf"), std::string::npos) << text;

  // "Results…" opens the sheet again.
  bar.resultsButton()->click();
  UiHarness::settle();
  EXPECT_NE(f.view().resultsSheet(), nullptr);
}

// Walks the bar through its states: nothing imported, a blocked run, a run in progress, the record
// gone. The buttons follow what exists, so revealing the output needs an output, while the other
// three need only a record.
TEST(ResultsSheetTest, ResultActionsFollowTheRecordTheFilesAndTheRun) {
  ResultsFixture f;
  ResultActions& bar = *f.view().resultActions();
  EXPECT_TRUE(bar.resultsButton()->isHidden());
  for (QPushButton* button : {bar.revealOutputButton(), bar.revealRecordButton(),
                              bar.copySummaryButton(), bar.exportReceiptButton()}) {
    EXPECT_FALSE(button->isEnabled());
  }
  EXPECT_TRUE(bar.busyIndicator()->isHidden());
  EXPECT_EQ(bar.statusLabel()->text(), "Import a PDF to begin.");

  // A blocked run: a record and no output.
  f.run(runRecord(Outcome::uncertain, {0}, false));
  EXPECT_FALSE(f.state().outputURL());
  EXPECT_FALSE(bar.resultsButton()->isHidden());
  EXPECT_FALSE(bar.revealOutputButton()->isEnabled());
  // The blocked run still left a record, and these three actions work on that alone.
  for (QPushButton* button :
       {bar.revealRecordButton(), bar.copySummaryButton(), bar.exportReceiptButton()}) {
    EXPECT_TRUE(button->isEnabled());
  }
  EXPECT_EQ(f.view().resultsSheet(), nullptr) << "a blocked run opens no results sheet";

  // Sets the flag without starting a run, which shows that the indicator follows the state alone.
  // The loop must be served before the widgets are read.
  f.state().isRunning = true;
  UiHarness::settle();
  EXPECT_FALSE(bar.busyIndicator()->isHidden());
  f.state().isRunning = false;
  f.state().lastRecord = std::nullopt;
  UiHarness::settle();
  EXPECT_TRUE(bar.resultsButton()->isHidden());

  // Without a record the sheet holds only the notices.
  f.state().notifications = {
      NotificationEvent{"scan_detected", "Scanned pages.", "proceed", "en", {}}};
  f.state().resultsSheetPresented = true;
  UiHarness::settle();
  ResultsSheet& sheet = f.sheet();
  // isVisibleTo() asks whether the group would show if the sheet did, so the group's own state is
  // tested apart from the window's.
  EXPECT_FALSE(sheet.results().isVisibleTo(&sheet));
  EXPECT_TRUE(sheet.noticesGroup().isVisibleTo(&sheet));
  // QGroupBox takes a single "&" as the mark of a shortcut key, so the title has to hold it
  // doubled.
  EXPECT_EQ(sheet.noticesGroup().title(), "Notices && fallbacks") << "shown with one \"&\"";
}

// Record values are shown as the characters they are: every label of both sheets and of the
// bar is plain text, and no value goes into a tooltip.
TEST(ResultsSheetTest, MarkupInRecordValuesIsShownLiterally) {
  const std::string crafted = "<b>x</b><img src=y.png>";
  ResultsFixture f;
  VerificationRecord r = runRecord(Outcome::fail, {0}, true);
  r.output->name = crafted;
  r.checks = {CheckResult{"A", "fail", 1, crafted}};
  r.terms = std::vector<TermRecord>{TermRecord{"term-1", 5, 1}};
  r.support.reason_detail = crafted;
  // The status "uncertain" is what lets exportBlockItems() below find something to block.
  r.pixel_checks = {PixelCheckRecord{0, crafted, "uncertain", 0, 0, crafted}};
  r.notifications = {NotificationEvent{"code", crafted, crafted, "en", crafted}};
  f.run(r);
  // Term labels are held by the state and not by the record, which knows only "term-1", so they
  // are set separately.
  f.state().lastTermLabels = {{"term-1", crafted}};
  f.state().status = crafted;
  // The notices sheet with the blocked-export panel of the record's uncertain pixel check.
  f.state().exportBlockItems(r);
  ASSERT_TRUE(f.state().exportBlock());
  f.view().setShowResultDetails(true);
  f.view().setShowBlocked(true);
  // The run has already opened the sheet. Taking the flag down and up, with the loop served after
  // each step, presents it again with the labels and flags set since.
  f.state().resultsSheetPresented = false;
  UiHarness::settle();
  f.state().resultsSheetPresented = true;
  UiHarness::settle();
  ResultsSheet& results = f.sheet();
  ASSERT_NE(f.view().noticesSheet(), nullptr);

  const QString literal = QString::fromStdString(crafted);
  // Counts the labels that hold the crafted text across the two sheets and the bar. Without such a
  // count the loops below would also succeed on empty widgets.
  int shown = 0;
  for (QWidget* root :
       {static_cast<QWidget*>(&results), static_cast<QWidget*>(f.view().noticesSheet()),
        static_cast<QWidget*>(f.view().resultActions())}) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
      shown += label->text().contains(literal);
    }
    // Covers plain widgets as well as labels, because a tooltip can hang on either and Qt may
    // render its text as markup.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
      EXPECT_FALSE(widget->toolTip().contains("<img")) << widget->toolTip().toStdString();
    }
  }
  // Several labels can share an object name, so one match among them is enough.
  auto has = [&](QWidget& root, const char* name, const QString& part) {
    for (QLabel* label : root.findChildren<QLabel*>(name)) {
      if (label->text().contains(part)) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has(results, "detailsSummary", literal)) << "output name";
  EXPECT_TRUE(has(results, "checkDetail", literal)) << "check detail";
  EXPECT_TRUE(has(results, "termRow", "term-1 — " + literal)) << "term label";
  EXPECT_TRUE(has(results, "noticeMessage", literal)) << "notice in the results sheet";
  EXPECT_TRUE(has(*f.view().noticesSheet(), "noticeMessage", literal)) << "notices sheet";
  EXPECT_TRUE(has(*f.view().resultActions(), "statusLine", literal)) << "status";
  EXPECT_TRUE(f.view().noticesSheet()->blockedPanel().isVisibleTo(f.view().noticesSheet()));
  EXPECT_GE(shown, 8);
}

// The sheet opens even with nothing to show, then picks up notices and a block while it stays
// open: the same `sheet` pointer is used after the state changes.
TEST(NoticesSheetTest, OneRowPerEventWithItsBadgeAndThePanelOnlyWithABlock) {
  ResultsFixture f;
  f.view().setShowBlocked(true);
  UiHarness::settle();
  NoticesSheet* sheet = f.view().noticesSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->size(), QSize(720, 520));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(sheet->blockedPanel().isVisibleTo(sheet)) << "no block, no notices: empty";
  EXPECT_FALSE(sheet->noticesGroup().isVisibleTo(sheet));

  // Two events share a code and must still give two rows. The first one carries a detail, which
  // serves as the text that must not appear.
  f.state().notifications = {
      NotificationEvent{"strict_ocr_layer", "Rasterized.", "strict", "en", std::string("hidden")},
      NotificationEvent{"strict_ocr_layer", "Rasterized again.", "strict", "en", {}},
      NotificationEvent{"pixel_verification_uncertain", "Withheld.", "refuse", "en", {}},
      NotificationEvent{"encryption_owner", "Encrypted.", "proceed", "en", {}},
      NotificationEvent{"odd", "Odd.", "later", "en", {}}};
  // An empty block is enough to bring up the panel, as its presence decides and not its contents.
  f.state().exportBlock = ExportBlock{};
  UiHarness::settle();
  EXPECT_TRUE(sheet->blockedPanel().isVisibleTo(sheet));
  EXPECT_TRUE(sheet->noticesGroup().isVisibleTo(sheet));
  // The two widgets may have different parents, so both positions are mapped to the sheet before
  // they are compared. The smaller y is higher up.
  EXPECT_LT(sheet->blockedPanel().mapTo(sheet, QPoint()).y(),
            sheet->noticesGroup().mapTo(sheet, QPoint()).y())
      << "the panel comes first";
  QList<QWidget*> rows = sheet->noticesGroup().findChildren<QWidget*>("noticeRow");
  // Stops the test on a wrong count, since the loop below indexes `expected` by row and that array
  // has five entries.
  ASSERT_EQ(rows.size(), 5);
  struct Row {
    const char* badge;
    const char* message;
    UiColor color;
  };
  // A badge is the action in capitals. The unknown action "later" is shown too, in the same blue
  // as "proceed".
  const Row expected[] = {{"STRICT", "Rasterized.", UiColor::orange},
                          {"STRICT", "Rasterized again.", UiColor::orange},
                          {"REFUSE", "Withheld.", UiColor::red},
                          {"PROCEED", "Encrypted.", UiColor::blue},
                          {"LATER", "Odd.", UiColor::blue}};
  for (int i = 0; i < rows.size(); ++i) {
    auto* badge = rows[i]->findChild<CapsuleLabel*>("noticeBadge");
    EXPECT_EQ(badge->text(), expected[i].badge);
    EXPECT_EQ(badge->fill(), UiStyle::color(expected[i].color, 0.18));
    EXPECT_EQ(rows[i]->findChild<QLabel*>("noticeMessage")->text(), expected[i].message);
  }
  for (QLabel* label : sheet->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("hidden")) << "an event's detail is not shown";
  }

  // Escape closes it, "Close" too.
  QTest::keyClick(sheet->closeButton(), Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(f.view().showBlocked());
  EXPECT_EQ(f.view().noticesSheet(), nullptr);
  // Opened anew to try the button. The old `sheet` pointer is not used after the first close; the
  // view is asked again.
  f.view().setShowBlocked(true);
  UiHarness::settle();
  f.view().noticesSheet()->closeButton()->click();
  UiHarness::settle();
  EXPECT_FALSE(f.view().showBlocked());
}

TEST(NoticesSheetTest, ReviewOnTheBannerOpensTheSheetWithThePanelFirst) {
  ResultsFixture f;
  // Sets the record directly and calls exportThrough() itself instead of run(), because this case
  // uses a two-page document of its own.
  f.fake.record = *recordFile(std::string(VELKANO_TEST_FIXTURES) + "/model/withheld.record.json");
  exportThrough(f.h, f.fake, f.h.document("scan.pdf", {{"alpha"}, {"beta"}}),
                f.h.dir.path() / "scan_redacted.pdf");
  ASSERT_TRUE(f.state().exportBlock());
  // A withheld export opens no sheet by itself, which leaves the banner's button as the way in
  // that this test follows.
  EXPECT_EQ(f.view().resultsSheet(), nullptr);
  ASSERT_TRUE(f.view().exportBanner()->isVisibleTo(f.window));
  QPushButton* review = nullptr;
  // The button is found by its text, so a change of that label, including the single ellipsis
  // character, has to be made here too.
  for (QPushButton* button : f.view().exportBanner()->findChildren<QPushButton*>()) {
    if (button->text() == "Review…") {
      review = button;
    }
  }
  ASSERT_NE(review, nullptr);
  review->click();
  UiHarness::settle();
  NoticesSheet* sheet = f.view().noticesSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  ASSERT_TRUE(sheet->blockedPanel().isVisibleTo(sheet));
  ASSERT_TRUE(sheet->noticesGroup().isVisibleTo(sheet));
  EXPECT_LT(sheet->blockedPanel().mapTo(sheet, QPoint()).y(),
            sheet->noticesGroup().mapTo(sheet, QPoint()).y());
  EXPECT_EQ(sheet->noticesGroup().findChildren<QWidget*>("noticeRow").size(), 2);
  for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
  }
}

}  // namespace
}  // namespace velkano::testing

namespace velkano::testing {
namespace {

// The label keeps the whole text in fullText() and puts the broken and cut lines, joined by
// newlines, into text(). Markup stays plain characters in both.
TEST(LineElidedLabelTest, AtMostTwoLinesTheLastEndingInAnEllipsis) {
  LineElidedLabel label(2);
  label.resize(200, 60);
  // 80 times five characters, far more than two lines of 200 pixels can hold.
  const QString words = QString("word ").repeated(80) + "<b>end</b>";
  label.setFullText(words);
  EXPECT_EQ(label.fullText(), words);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  QStringList lines = label.text().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
  // The width limit holds for the last line with its ellipsis included, so the cut has to leave
  // room for that character.
  for (const QString& line : lines) {
    EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 200);
  }
  // One unbroken run is cut too; a short text stays whole.
  label.setFullText(QString(400, 'x'));
  EXPECT_EQ(label.text().split('\n').size(), 2);
  // A newline in the text itself uses up one of the two lines; this text just fits and gets no
  // ellipsis.
  label.setFullText("<b>x</b>\nsecond");
  EXPECT_EQ(label.text(), "<b>x</b>\nsecond");
  label.setFullText("short");
  EXPECT_EQ(label.text(), "short");
}

}  // namespace
}  // namespace velkano::testing
