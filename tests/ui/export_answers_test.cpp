// What the window answers around an export: the save panel never offers to replace a file,
// and a taken name is reported with the free name used instead.

#include <filesystem>
#include <string>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "model/output_naming.h"
#include "ui/export_run.h"
#include "ui/qt_file_dialogs.h"
#include "ui/results_sheet.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

TEST(ExportAnswers, TheSavePanelNeverAsksToReplaceAFile) {
  TempDir dir;
  // The starting values are the failing ones, so if the timer never finds a panel both checks at
  // the end fail.
  bool seen = false;
  bool asksToReplace = true;
  // Queued before savePDF because that call returns only once the panel is closed. The timer fires
  // inside the panel's own event loop, reads the option and rejects the panel, which lets savePDF
  // return with no location.
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* panel = qobject_cast<QFileDialog*>(top); panel && panel->isVisible()) {
        seen = true;
        asksToReplace = !panel->testOption(QFileDialog::DontConfirmOverwrite);
        panel->reject();
      }
    }
  });
  QtFileDialogs dialogs;
  EXPECT_FALSE(dialogs.savePDF(dir.path(), "letter_redacted.pdf"));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(asksToReplace);
}

struct TakenName {
  UiHarness h;
  MainWindow* window = nullptr;
  FakeRuns fake;
  std::filesystem::path input;

  TakenName() {
    h.start();
    window = h.app->newWindow();
    window->show();
    input = h.document("letter.pdf", {{"Dear customer"}});
    // Having an output in the record also makes exportThrough turn on writeOutput, so the fake run
    // writes a file.
    fake.record.output =
        FileRecord{"out.pdf", 100, std::string(64, 'a'), 1, false, false, false, std::nullopt};
  }

  // Exports to `chosen` and answers the used location.
  std::filesystem::path exportTo(const std::filesystem::path& chosen) {
    exportThrough(h, fake, input, chosen);
    // The location comes from the last call the fake received, so it is the name the export
    // settled on and may differ from `chosen`. At least one run must have been recorded.
    return fake.calls.back().output;
  }
};

TEST(ExportAnswers, ATakenNameIsReportedWithTheFreeNameUsed) {
  TakenName t;
  const std::filesystem::path chosen = t.h.dir.path() / "out.pdf";
  // Must exist before the export: this is what makes the name taken, and its text is read back to
  // show it survived.
  writeFile(chosen, "an earlier file");
  const std::filesystem::path used = t.exportTo(chosen);
  ASSERT_NE(used, chosen);
  EXPECT_EQ(t.h.paper.dialogs.shown.back().panel, "savePDF");
  EXPECT_EQ(readFile(chosen), "an earlier file") << "nothing replaced";
  // Built from the used name, so the test does not fix how a free name is formed. The same
  // sentence must appear in the state's note, at the end of the status and in the results.
  const std::string note =
      "The name you chose, out.pdf, was taken; " + used.filename().string() + " was used instead.";
  EXPECT_EQ(t.h.state().outputNameNote(), note);
  EXPECT_EQ(t.h.state().status(),
            "Complete: " + used.filename().string() + " — outcome pass. " + note);
  // The results say it too.
  ResultsSheet* sheet = t.window->content().resultsSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->results().nameNote()->isVisible());
  EXPECT_EQ(str(sheet->results().nameNote()->text()), note);
}

TEST(ExportAnswers, ATakenRecordNameCountsAsTakenToo) {
  TakenName t;
  const std::filesystem::path chosen = t.h.dir.path() / "out.pdf";
  // Here out.pdf itself is free and just its record's location is occupied, which is enough to
  // move the export to another name.
  writeFile(RecordWriter::recordURL(chosen), "{}");
  const std::filesystem::path used = t.exportTo(chosen);
  ASSERT_NE(used, chosen);
  EXPECT_NE(t.h.state().status().find("The name you chose, out.pdf, was taken; " +
                                      used.filename().string() + " was used instead."),
            std::string::npos)
      << t.h.state().status();
}

TEST(ExportAnswers, AFreeNameSaysNothingMore) {
  TakenName t;
  const std::filesystem::path chosen = t.h.dir.path() / "out.pdf";
  // The new temporary directory holds neither out.pdf nor its record, so the chosen path comes
  // back unchanged and the note stays empty.
  EXPECT_EQ(t.exportTo(chosen), chosen);
  EXPECT_EQ(t.h.state().outputNameNote(), "");
  EXPECT_EQ(t.h.state().status(), "Complete: out.pdf — outcome pass.");
  ResultsSheet* sheet = t.window->content().resultsSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->results().nameNote()->isVisible());
}

}  // namespace
}  // namespace velkano::testing
