// Export from the window: the real pipeline on a text selection turned into a region, checked
// with poppler and jq; a worker that aborts, with the window going on; and the real cleanup alert
// taking Escape during a preview.
#include <QTimer>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "record/record_writer.h"
#include "support/external_tools.h"
#include "ui/line_elided_label.h"
#include "ui/qt_scope_confirmer.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

// Takes the line end off a program's output, and every further one after it. Without this the
// outcome read through jq would carry a line break into the expected status text.
std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

TEST(WorkspaceExportTest, ARealExportOfASelectedLineRemovesItAndItsRecordMatchesTheStatus) {
  if (!haveProgram("pdftotext") || !haveProgram("jq")) {
    GTEST_SKIP() << "needs pdftotext and jq";
  }
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  // The Ctrl+R below is a window shortcut, and Qt serves those in the active window.
  activate(*window);
  h.open(h.document("letter.pdf", {{"Account 4471 belongs to Smith", "Keep this line"}}));
  PageView& page = pageViewOf(*window);
  // The pages are prepared while the event loop runs, so the selection is made only when the view
  // has its document and the visible page is ready.
  ASSERT_TRUE(settleUntil([&] { return page.document() && page.visiblePagesReady(); }));

  page.setCurrentSelection(page.selectionForRect(0, lineBox(0, 200)));
  UiHarness::settle();
  // Checked before the key press, so that a refused selection is told apart from a shortcut that
  // did not arrive.
  ASSERT_TRUE(h.state().canRedactSelection());
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  UiHarness::settle();
  ASSERT_EQ(h.state().selectionStore.selections().size(), 1u);
  EXPECT_EQ(h.state().status(), "Added 1 region selection from the text selection.");

  const std::filesystem::path output = h.dir.path() / "out.pdf";
  // The save panel opens during the click, so its answer has to be queued before it.
  h.dialogs.answers.push_back(output);
  QPushButton* exportButton = workspaceOf(*window).sidePanel()->exportBar()->exportButton();
  ASSERT_TRUE(exportButton->isEnabled());
  QTest::mouseClick(exportButton, Qt::LeftButton);
  UiHarness::settle();
  ASSERT_EQ(h.dialogs.shown.size(), 2u);  // the open panel, then the save panel
  EXPECT_EQ(h.dialogs.shown.back().panel, "savePDF");
  // The click only hands the export to the runner; releasing it starts the work, and the state
  // reports that it is running until the result has come back.
  ASSERT_TRUE(h.runner.releaseOne());
  ASSERT_TRUE(settleUntil([&] { return !h.state().isRunning(); }));

  // The outcome is read from the record with jq, outside the application, and the status must name
  // the same one. The check for "pass" that follows keeps the two from agreeing on a failure.
  const std::string outcome = trimmedLine(
      runCommand("jq -r .outcome " + shellQuoted(RecordWriter::recordURL(output).string())).output);
  EXPECT_EQ(h.state().status(), "Complete: out.pdf — outcome " + outcome + ".");
  EXPECT_EQ(outcome, "pass");
  // The words come from both ends of the selected line, so a partly removed line is noticed. The
  // second line must survive, or an output without any text would pass as well.
  const std::string text = popplerText(output);
  EXPECT_EQ(text.find("Account"), std::string::npos) << text;
  EXPECT_EQ(text.find("Smith"), std::string::npos) << text;
  EXPECT_NE(text.find("Keep this line"), std::string::npos) << text;
}

// Exports `input` with the term "Falcon" to `output` from the window's Export button and waits
// for the run's end.
void exportFalcon(UiHarness& h,
                  MainWindow& window,
                  const std::filesystem::path& input,
                  const std::filesystem::path& output) {
  h.open(input);
  PageView& page = pageViewOf(window);
  // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
  // expectations still run afterwards.
  ASSERT_TRUE(settleUntil([&] { return page.document() && page.visiblePagesReady(); }));
  // The test calls this several times on one state, which may still hold the term from the call
  // before; it is added only when there is none.
  if (h.state().searchTerms().empty()) {
    h.state().addTerm("Falcon");
  }
  UiHarness::settle();
  h.dialogs.answers.push_back(output);
  QPushButton* exportButton = workspaceOf(window).sidePanel()->exportBar()->exportButton();
  ASSERT_TRUE(exportButton->isEnabled()) << h.state().status();
  QTest::mouseClick(exportButton, Qt::LeftButton);
  UiHarness::settle();
  ASSERT_TRUE(h.runner.releaseOne());
  ASSERT_TRUE(settleUntil([&] { return !h.state().isRunning(); }));
}

// The names are a set because directory_iterator gives its entries in no fixed order. Whatever
// lies in the folder is listed, so a leftover temporary file would show up too.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A worker that dies (the test seam aborts it before the run, once its pass has written the
// output, or once the record is placed): the window says the run stopped, nothing stands at the
// output or record location, and the next export from the same window is released.
TEST(WorkspaceExportTest, AWorkerThatAbortsIsAStoppedRunAndTheWindowGoesOn) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  activate(*window);
  // A folder of its own, empty at the start, so each name found in it later comes from an export.
  const std::filesystem::path folder = h.dir.path() / "out";
  std::filesystem::create_directory(folder);
  const std::filesystem::path input =
      h.document("letter.pdf", {{"Account Falcon 4471", "Keep this line"}});
  const std::string stopped = "The export stopped unexpectedly; nothing was written.";

  for (WorkerTestAbort abort :
       {WorkerTestAbort::atStart, WorkerTestAbort::afterPass, WorkerTestAbort::afterRecordPlaced}) {
    // The seam as a number goes with every message, since the same expectations run once for each
    // place of the abort.
    const int seam = static_cast<int>(abort);
    // Replaced before each export, because the runners decide where the worker aborts. The window
    // and its state stay the same through all rounds, so a trace left by one stopped run would
    // disturb the next.
    h.state().runners = PlanRunners::inWorker(exportWorkerPath(), abort);
    exportFalcon(h, *window, input, folder / "letter_redacted.pdf");
    EXPECT_EQ(h.state().status(), stopped) << seam;
    EXPECT_TRUE(namesIn(folder).empty()) << seam << ": nothing at the output or record location";
    // A stopped run must leave no result behind: no output to open, no record and no results
    // sheet, with the window still up.
    EXPECT_FALSE(h.state().outputURL()) << seam;
    EXPECT_FALSE(h.state().lastRecord()) << seam;
    EXPECT_FALSE(h.state().resultsSheetPresented()) << seam;
    EXPECT_TRUE(window->isVisible()) << seam;
    const auto* line = window->findChild<LineElidedLabel*>("statusLine");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->fullText().toStdString(), stopped) << seam;
    ASSERT_FALSE(h.logger.lines.empty());
    // Signal 6 is SIGABRT, the one that abort() raises, so the worker died at the seam and not
    // from some other crash.
    EXPECT_EQ(h.logger.lines.back(),
              "Velkano export stopped: the export worker ended by signal 6 without a result")
        << seam;
  }

  // No abort this time, but the same window and output path as before: the export passes only if
  // the stopped runs left nothing that blocks it.
  h.state().runners = PlanRunners::inWorker(exportWorkerPath());
  exportFalcon(h, *window, input, folder / "letter_redacted.pdf");
  EXPECT_EQ(h.state().status(), "Complete: letter_redacted.pdf — outcome pass.");
  // The whole set is compared, so exactly the output and its record may stand there.
  EXPECT_EQ(namesIn(folder),
            (std::set<std::string>{"letter_redacted.pdf", "letter_redacted.record.json"}));
  // Only the look into the output needs pdftotext; the checks above run without it.
  if (haveProgram("pdftotext")) {
    const std::string text = popplerText(folder / "letter_redacted.pdf");
    EXPECT_EQ(text.find("Falcon"), std::string::npos) << text;
    EXPECT_NE(text.find("Keep this line"), std::string::npos) << text;
  }
}

// The application with the real cleanup alert instead of the scripted one.
struct AlertHarness {
  UiHarness ui;
  // Initialised from ui, so it has to be declared after it.
  ScopedTempFolder temp{ui.dir.path()};
  QtScopeConfirmer confirmer;
  FakeRuns runs;
  MainWindow* window = nullptr;

  AlertHarness() {
    // The application is put together here and ui.start() is not called: the services are the
    // harness's doubles except for the confirmer, which shows the real alert.
    ui.app = std::make_unique<VelkanoApp>(AppServices{
        ui.queue, ui.runner, ui.clock, ui.paper.settings, ui.paper.logger, ui.paper.uuids,
        ui.paper.browser, ui.paper.dialogs, ui.paper.clipboard, confirmer});
    ui.app->quit = [] {};
    ui.state().runners = runs.runners();
    // Puts a copy of the input at the fake run's output, so that the preview has a real PDF to
    // show; a file already there is replaced. The lambda holds `this` and reads the input's path,
    // so the harness must stay where it was built and a document must be open before a run.
    runs.afterWrite = [this](const std::filesystem::path& output) {
      std::filesystem::copy_file(*ui.state().inputURL(), output,
                                 std::filesystem::copy_options::overwrite_existing);
    };
    window = ui.app->newWindow();
    activate(*window);
  }
};

TEST(WorkspaceExportTest, EscapeWithTheCleanupAlertUpCancelsTheAlertAndThePreviewStays) {
  AlertHarness h;
  // The note on the page is what gives the cleanup alert something to ask about.
  SimplePage annotated{"BT /F1 12 Tf 72 700 Td (Annotated page) Tj ET", "", "[0 0 612 792]",
                       "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                       "/Contents (note) >>]"};
  h.ui.open(h.ui.dir.write("annotated.pdf", simpleDocument({annotated})));
  PageView& page = pageViewOf(*h.window);
  ASSERT_TRUE(settleUntil([&] { return page.document() && page.visiblePagesReady(); }));
  h.ui.state().selectionStore.add(
      {RegionSelection::rectangle(0, {0.1, 0.1}, {0.3, 0.2}, {}, true, false)});
  h.ui.state().generatePreview();
  UiHarness::settle();
  ASSERT_TRUE(h.ui.runner.releaseOne());
  // From here the preview is up and the canvas has an Escape handler of its own, which is the
  // rival for the key pressed later.
  ASSERT_TRUE(settleUntil([&] { return h.ui.state().regionPreviewURL().has_value(); }));
  ASSERT_TRUE(workspaceOf(*h.window).controller().hasEscapeHandler());

  // Export stays enabled during a preview; its alert comes up over the window.
  QPushButton* exportButton = workspaceOf(*h.window).sidePanel()->exportBar()->exportButton();
  ASSERT_TRUE(exportButton->isEnabled());
  bool alertSeen = false;
  int polls = 0;
  // The alert waits for an answer while the click, or the settling after it, is still under way,
  // so the key press must come from a timer served by the event loop, started before the click.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ++polls;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == "scopeConfirmation" && top->isVisible()) {
        alertSeen = true;
        poll.stop();
        QWidget* focused = QApplication::focusWidget();
        // The key goes to the focused widget if that lies in the alert, otherwise to the alert
        // itself, because the focus may be elsewhere or nowhere.
        QTest::keyClick(focused && focused->window() == top ? focused : top, Qt::Key_Escape);
        return;
      }
    }
    // Polls come every 10 ms, so the search ends after about 5 seconds; alertSeen then stays false
    // and the expectation below reports it.
    if (polls > 500) {
      poll.stop();
    }
  });
  poll.start(10);
  QTest::mouseClick(exportButton, Qt::LeftButton);
  UiHarness::settle();
  poll.stop();

  EXPECT_TRUE(alertSeen);
  EXPECT_TRUE(h.ui.state().regionPreviewURL()) << "Escape went to the alert, not to the preview";
  // The one panel shown is the open panel from the start of the test; a save panel would make it
  // two.
  EXPECT_TRUE(h.ui.dialogs.shown.size() == 1u) << "no save panel after the cancelled alert";
  EXPECT_FALSE(h.ui.state().isRunning());
  // With the alert gone the canvas has Escape again.
  QWidget* viewport = page.viewport();
  // The same key, now sent to the canvas, closes the preview: its handler had been passed over
  // while the alert was up, not removed.
  QTest::keyClick(viewport, Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(h.ui.state().regionPreviewURL());
}

}  // namespace
}  // namespace velkano::testing
