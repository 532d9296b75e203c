/*
 * Drives one real main window into a named situation, takes its picture and collects whatever is
 * wrong in it. shoot opens the window and hands it to the function for that situation, which feeds
 * the scripted dialogs and state, waits for the widgets, grabs the image and runs the text checks.
 * A returned string means that the shot could not be made; faults in a finished picture go to the
 * findings instead. The window, its event loop and the held export share one thread, so nothing
 * moves on unless a step settles, and each situation settles before it looks.
 */
#pragma once

// The main window as a user sees it in six situations, made on the state's doubles with built
// documents: the empty state, the working area on a scanned page, the cleanup alert with leak
// lines, a refused file, a 60-page export in progress and a form field with its value. Each
// shot is an image and what is wrong with it: texts that do not fit or sit over each other
// (TextFit), texts that must show whole and do not, and the shot's own checks. velkano-shot
// prints them; the screenshot tests expect none.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include "analysis/cleanup_inspector.h"
#include "canvas/page_view.h"
#include "platform/run_progress.h"
#include "state/state_runs.h"
#include "support/form_pages.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"
#include "ui/content_view.h"
#include "ui/file_check_row.h"
#include "ui/qt_scope_confirmer.h"
#include "ui/text_fit.h"
#include "ui/ui_harness.h"
#include "ui/unified_workspace.h"

namespace velkano::testing {

// Read the findings only after shoot has returned an empty string. A situation that gives up early
// leaves a fresh shot with a null image and no findings, which by the findings alone looks like a
// good one.
struct WindowShot {
  QImage image;
  std::vector<std::string> findings;  // empty: every check holds
};

struct WindowShots {
  // Each name here needs its branch in shoot; one without a branch ends in "no such shot".
  static std::vector<std::string> kinds() {
    return {"empty", "scanned", "alert", "refused", "progress", "form"};
  }

  // Makes the shot of `kind` on the harness (started, no window yet); "" or why it could not
  // be made.
  static std::string shoot(UiHarness& h, const std::string& kind, WindowShot& shot) {
    // The window is made and shown before the kind is looked at, so every situation starts from
    // the same fresh, settled window.
    MainWindow* window = h.app->newWindow();
    window->show();
    settleFor(100);
    if (kind == "empty") {
      return empty(*window, shot);
    }
    if (kind == "scanned") {
      return scanned(h, *window, shot);
    }
    if (kind == "alert") {
      return alert(h, *window, shot);
    }
    if (kind == "refused") {
      return refused(h, *window, shot);
    }
    if (kind == "progress") {
      return progress(h, *window, shot);
    }
    if (kind == "form") {
      return form(h, *window, shot);
    }
    return "no such shot: " + kind;
  }

  // The event loop, for `milliseconds`.
  static void settleFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The body comes before the test, so even 0 milliseconds gives one settle. The short sleep
    // keeps the wait from spinning.
    do {
      UiHarness::settle();
      QThread::msleep(5);
    } while (timer.elapsed() < milliseconds);
  }

  // Returns true as soon as `done` holds, without settling at all if it holds at once, and false
  // when it still fails after 10 seconds. The condition is asked again on each round, so it should
  // be cheap and free of side effects.
  static bool settleUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 10000) {
        return false;
      }
      UiHarness::settle();
      QThread::msleep(5);
    }
    return true;
  }

 private:
  // The chain is followed without null checks, so call it only when the window has its workspace
  // and canvas.
  static PageView& pageView(MainWindow& window) {
    return *window.content().workspace()->canvas()->pdfView;
  }

  // The document is asked for first: visiblePagesReady is not called on a view that has none yet.
  static bool pagesReady(MainWindow& window) {
    return settleUntil(
        [&] { return pageView(window).document() && pageView(window).visiblePagesReady(); });
  }

  static void open(UiHarness& h, const std::filesystem::path& file) {
    // The scripted dialog takes its answer from this queue, so the path must be in it before
    // openDocument asks.
    h.dialogs.answers.push_back(file);
    h.state().openDocument();
    UiHarness::settle();
  }

  // What is wrong in `root`, and every text of `whole` not shown in full.
  static void check(QWidget& root, const std::vector<QString>& whole, WindowShot& shot) {
    for (const TextFitProblem& problem : TextFit::problems(root)) {
      shot.findings.push_back(problem.widget + " \"" + problem.text.substr(0, 80) +
                              "\": " + problem.why);
    }
    // inFull gives an empty string for a text shown whole, otherwise the reason. The finding
    // quotes at most the first 80 bytes of the text.
    for (const QString& text : whole) {
      const std::string why = TextFit::inFull(root, text);
      if (!why.empty()) {
        shot.findings.push_back("\"" + text.toStdString().substr(0, 80) + "\": " + why);
      }
    }
  }

  // Settles first, so that pending layout and painting are in the picture. With the pixel ratio
  // set to 1, a QPainter on the image counts in image pixels, which alert needs to centre its
  // dialog.
  static QImage grab(QWidget& window) {
    settleFor(100);
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
  }

  static std::string empty(MainWindow& window, WindowShot& shot) {
    // The fresh window already is this situation, so there is nothing to wait for and no reason to
    // give up; trouble shows only as findings.
    shot.image = grab(window);
    check(window,
          {"Import a PDF to begin",
           "Velkano shows what is inside the file, removes the content you select, and verifies "
           "the result.",
           "Import PDF…", "Everything stays on this computer."},
          shot);
    return "";
  }

  static std::string scanned(UiHarness& h, MainWindow& window, WindowShot& shot) {
    // Both pages are scans, which is why the notice below is expected to say "2 of 2 pages" in the
    // plural.
    open(h, h.dir.write("scan.pdf",
                        scannedDocument({ScannedPage{{"Invoice 2041", "Total due 1,200"}, 100},
                                         ScannedPage{{"Page two"}, 100}})));
    if (!h.state().isScannedPage(0)) {
      return "the document's first page is not seen as scanned";
    }
    if (!pagesReady(window)) {
      return "the canvas did not show the page";
    }
    shot.image = grab(window);
    check(window,
          {"This looks like a scanned page. Words may not line up — draw a box over what you "
           "want to hide.",
           "2 of 2 pages look like page-sized images. Search matches on those pages may not line "
           "up; regions still go through the same pixel check.",
           "Use Box",
           "On this page, draw a box over the content: a search match may not line up with the "
           "scanned image.",
           "Precise redaction possible · 1 to strip · 5 checks clear"},
          shot);
    return "";
  }

  // A document whose metadata and a note on its page spell the term: keeping them leaks.
  static std::filesystem::path leakingDocument(UiHarness& h) {
    PdfBuilder b;
    // The Info dictionary is added first because the finished document refers to it by the number
    // that add returns.
    const int info = b.add("<< /Title (Falcon acquisition plan) /Author (Legal) >>");
    std::vector<SimplePage> pages;
    SimplePage page;
    // The page's own text spells the term too, so "Falcon" stands in the content as well as in the
    // title and both notes.
    page.content = "BT /F1 12 Tf 72 700 Td (Project Falcon: terms of the offer) Tj ET";
    page.extra =
        "/Annots [<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /Contents (Call Falcon "
        "about the price) >> << /Type /Annot /Subtype /Text /Rect [60 20 80 40] /Contents "
        "(Falcon board meeting on Tuesday) >>]";
    pages.push_back(page);
    return h.dir.write("offer.pdf",
                       buildSimpleDocument(b, pages, "", "/Info " + PdfBuilder::ref(info)));
  }

  static std::string alert(UiHarness& h, MainWindow& window, WindowShot& shot) {
    const std::filesystem::path file = leakingDocument(h);
    open(h, file);
    h.state().addTerm("Falcon");
    UiHarness::settle();
    // The scope is worked out here directly, not through an export, so the alert can be built
    // without a run being started.
    ExportCleanupScope scope = CleanupInspector::scope(file, {0}, h.state().activeTerms());
    if (!scope.hasLeaks()) {
      return "the document's cleanup scope has no leaks";
    }
    ExportScopeAlertAssistant assistant(scope);
    std::unique_ptr<ScopeConfirmationDialog> box(QtScopeConfirmer::makeBox(assistant));
    // Passing the box's own flags keeps it a separate dialog; setParent with the parent alone
    // would turn it into a child widget inside the window. The unique_ptr still owns it, and its
    // destruction at the end takes it off the parent's list.
    box->setParent(&window, box->windowFlags());
    // Not modal and only shown, so this function goes on while the box is up and can grab it.
    box->setWindowModality(Qt::NonModal);
    box->show();
    settleFor(150);
    // Grabbing the window does not include a separate top-level dialog, so the two are grabbed
    // apart and put together below.
    QImage image = grab(window);
    const QImage dialog = box->grab().toImage();
    {
      // The dialog over the window's middle, as the window manager would place it.
      QPainter painter(&image);
      // A dialog taller than the window is held at the top edge: with heights 800 and 900 the
      // offset would be -50 and becomes 0, so its head stays visible and its foot is cut.
      const QPoint at((image.width() - dialog.width()) / 2,
                      std::max(0, (image.height() - dialog.height()) / 2));
      painter.drawImage(at, dialog);
      painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
      // Half a pixel outwards on each side centres the thin line on the pixels just outside the
      // dialog, so the frame covers none of it.
      painter.drawRect(QRectF(at, QSizeF(dialog.size())).adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    // The painter's block has ended, so the image is no longer being painted on when it is shared
    // here.
    shot.image = image;
    QString lines;
    // The warning lines are checked as one text, so they are joined with line breaks and none
    // before the first: "a" and "b" give "a\nb".
    for (const std::string& line : assistant.warningLines()) {
      lines += (lines.isEmpty() ? "" : "\n") + QString::fromStdString(line);
    }
    check(*box,
          {QString::fromStdString(assistant.appearance().messageText), lines,
           ExportScopeAlertAssistant::checkboxTitle, "Continue export", "Cancel"},
          shot);
    // Both labels are mapped to the dialog's coordinates; their own positions count from their
    // parents and could not be compared.
    const QRect icon(box->iconLabel()->mapTo(box.get(), QPoint()), box->iconLabel()->size());
    const QRect leaks(box->leakLines()->mapTo(box.get(), QPoint()), box->leakLines()->size());
    if (leaks.intersects(icon) || !box->rect().contains(leaks)) {
      shot.findings.push_back("the leak lines are not clear of the icon inside the dialog");
    }
    return "";
  }

  static std::string refused(UiHarness& h, MainWindow& window, WindowShot& shot) {
    open(h, h.dir.write("notes.pdf", "These are plain notes, not a PDF at all.\n"));
    settleFor(100);
    shot.image = grab(window);
    check(window, {"Refused: This PDF could not be safely parsed.", "Export redacted PDF…"}, shot);
    FileCheckRow* row = window.content().fileCheckRow();
    // The width matters only once the summary is the right one, so a wrong text gives one finding
    // and not two.
    if (row->summary() != "Will be refused · This PDF could not be safely parsed.") {
      shot.findings.push_back("file check row: " + row->summary().toStdString());
    } else if (row->width() < row->sizeHint().width()) {
      shot.findings.push_back("file check row: its summary is cut");
    }
    QWidget* button = window.findChild<QWidget*>("exportButton");
    // A missing button is reported like an enabled one, and the tooltip is read only when the
    // button exists and is disabled.
    if (!button || button->isEnabled()) {
      shot.findings.push_back("Export is not disabled");
    } else if (button->toolTip() !=
               "This PDF could not be safely parsed. Velkano refused to process it; no output "
               "was created.") {
      shot.findings.push_back("Export's tooltip: " + button->toolTip().toStdString());
    }
    return "";
  }

  static std::string progress(UiHarness& h, MainWindow& window, WindowShot& shot) {
    std::vector<std::vector<std::string>> pages;
    for (int i = 1; i <= 60; ++i) {
      // "Account" is on every page, so the term added later has matches throughout the document.
      pages.push_back({"Statement page " + std::to_string(i), "Account 4471"});
    }
    const std::filesystem::path file = h.document("statements.pdf", pages);
    auto fake = std::make_shared<FakeRuns>();
    fake->record.output =
        FileRecord{"out.pdf", 1, std::string(64, 'a'), 60, false, false, false, std::nullopt};
    bool shotTaken = false;
    // Called from inside the fake run, which releaseOne carries out on this thread. The lambda
    // refers to locals of this function, so the run has to take place before it returns.
    fake->afterWrite = [&](const std::filesystem::path&) {
      // The run walks 60 pages in Strict; the window is looked at on page 24.
      RunProgress::stage(RunProgress::Stage::precisionPass);
      RunProgress::stage(RunProgress::Stage::strict);
      for (std::int64_t page = 1; page <= 60; ++page) {
        RunProgress::page(page, 60);
        // The loop stands still on this page while the window catches up and is grabbed; the later
        // pages are reported only after the picture is taken.
        if (page == 24) {
          // The held run works on this thread: the main queue is served here.
          settleFor(150);
          shot.image = grab(window);
          check(window, {"Strict: rasterizing pages", "page 24 of 60"}, shot);
          shotTaken = true;
        }
      }
    };
    h.state().runners = fake->runners();
    open(h, file);
    if (!pagesReady(window)) {
      return "the canvas did not show the document";
    }
    h.state().addTerm("Account");
    UiHarness::settle();
    // Queued now, after the open panel has used up its own answer, so that the save panel gets
    // this path.
    h.dialogs.answers.push_back(h.dir.path() / "statements_redacted.pdf");
    h.state().exportRedacted();
    UiHarness::settle();
    // The export waits in the runner until it is released. False means that exportRedacted queued
    // nothing, for instance because it was not allowed to start.
    if (!h.runner.releaseOne()) {
      return "no export started";
    }
    settleFor(50);
    return shotTaken ? "" : "the run did not report its pages";
  }

  static std::string form(UiHarness& h, MainWindow& window, WindowShot& shot) {
    open(h, h.dir.write("claim.pdf", formDocument()));
    if (!pagesReady(window)) {
      return "the canvas did not show the form";
    }
    shot.image = grab(window);
    check(window, {"Precise redaction possible · 1 to strip · 5 checks clear"}, shot);
    // The field's value and the note, drawn on the canvas where the page puts them.
    PageView& view = pageView(window);
    const Rect page = view.pageRect(0);
    // Turns a point of a 612 by 792 page, counted from its lower left corner with y upwards, into
    // window pixels. With the page at (10, 20) and 1224 by 1584 large, (76, 662) gives x = 10 +
    // 152 = 162 and y = 20 + 260 = 280 in the viewport, which is then mapped to the window.
    auto at = [&](double x, double y) {
      const QPoint inView(static_cast<int>(page.x + x / 612.0 * page.width),
                          static_cast<int>(page.y + (792.0 - y) / 792.0 * page.height));
      return view.viewport()->mapTo(&window, inView);
    };
    // Counts the red or the dark pixels from `a` up to but not including `b`. `a` must be the
    // upper left corner, otherwise the loops do not run and the count is 0; pixels outside the
    // image are skipped.
    auto count = [&](QPoint a, QPoint b, bool red) {
      int n = 0;
      for (int y = a.y(); y < b.y(); ++y) {
        for (int x = a.x(); x < b.x(); ++x) {
          if (!shot.image.rect().contains(x, y)) {
            continue;
          }
          const QColor c = shot.image.pixelColor(x, y);
          // Pure red passes the first test and fails the second, black does the reverse, and a
          // middle grey such as 120 passes neither.
          n += red ? (c.red() > 180 && c.green() < 110 && c.blue() < 110)
                   : (c.red() < 110 && c.green() < 110 && c.blue() < 110);
        }
      }
      return n;
    };
    // The upper edge has the larger y, since page coordinates go upwards. The box is 280 by 20
    // points, so 20 dark pixels are a small share of it: enough to tell drawn text from an empty
    // field without depending on the font.
    if (count(at(76, 662), at(356, 642), false) < 20) {
      shot.findings.push_back("the form field's value is not drawn on the canvas");
    }
    if (count(at(76, 588), at(356, 562), true) < 20) {
      shot.findings.push_back("the note is not drawn on the canvas");
    }
    return "";
  }
};

}  // namespace velkano::testing
