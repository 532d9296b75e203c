/*
 * Drives the velkano-dev program's state command from outside. Each test writes a script with one
 * action per line, runs it through runScript, and compares the JSON object printed for each action
 * that ran with the expected state, along with the files left on disk. Steps are looked up by
 * position, so adding or removing an action in a script shifts the indexes used below it. Settings
 * go under the test's own temporary directory, so runs that share a TempDir also share a config
 * directory. Each test skips itself when the program has not been built.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "state/state_harness.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits: a
// regular file with st_mode 0100600 gives 0600. If stat fails, the expectation records it and the
// zeroed struct makes the result 0.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// What one run left behind: the exit status, one parsed object per line of standard output, and
// the whole of standard error. The -1 stands until runScript fills in the real status.
struct DriverRun {
  int exitStatus = -1;
  std::vector<nlohmann::json> steps;
  std::string errors;
};

// Runs one script to its end and collects the result. Paths are shell-quoted because the command
// goes through a shell. The script, the error file and the config directory all sit in dir, so a
// second call with the same dir overwrites the first two but meets whatever settings the earlier
// run saved.
DriverRun runScript(const testing::TempDir& dir, const std::string& script) {
  std::filesystem::path file = dir.write("script.txt", script);
  std::filesystem::path errors = dir.path() / "stderr.txt";
  // Standard error goes to its own file so that standard output holds nothing but JSON lines; a
  // stray message mixed in would break the parsing below.
  testing::CommandResult result =
      testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " state " +
                          testing::shellQuoted(file.string()) + " --config " +
                          testing::shellQuoted((dir.path() / "config").string()) + " 2>" +
                          testing::shellQuoted(errors.string()));
  DriverRun run;
  run.exitStatus = result.exitStatus;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // The parser throws on anything that is not JSON, an empty line included, so malformed output
    // fails the test here instead of giving a missing step.
    run.steps.push_back(nlohmann::json::parse(line));
  }
  run.errors = testing::readFile(errors);
  return run;
}

TEST(StateCommand, OpenAddTermRestartKeepsSettingsPrivate) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::StateHarness h;
  std::filesystem::path pdf = h.document("doc.pdf", {{"the zanzibar file"}, {"zanzibar"}});
  // The comment line yields no step, so these five lines give four: open is 0, add-term 1, select
  // 2 and restart 3.
  DriverRun run = runScript(h.dir, "# a comment\nopen " + pdf.string() +
                                       "\nadd-term zanzibar\nselect zanzibar 1 off\nrestart\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.steps[0]["command"], "open " + pdf.string());
  EXPECT_EQ(run.steps[0]["status"], "Ready: 2 pages. Re-scanned on the new file: no search terms.");
  EXPECT_EQ(run.steps[0]["dialogs"][0]["panel"], "openPDF");
  EXPECT_EQ(run.steps[1]["status"], "Added \"zanzibar\" to search terms.");
  // The word stands once on each of the two pages, hence two hits.
  EXPECT_EQ(run.steps[1]["termHits"].size(), 2u);
  EXPECT_EQ(run.steps[2]["termHits"][1]["selected"], false);
  const nlohmann::json& restarted = run.steps[3];
  EXPECT_EQ(restarted["status"], "Restored the last file from its saved file reference.");
  EXPECT_EQ(restarted["inputURL"], pdf.string());
  // Compared with the step that added the term, not with a literal, so whatever fields a search
  // term prints must survive the restart unchanged.
  EXPECT_EQ(restarted["searchTerms"], run.steps[1]["searchTerms"]);
  EXPECT_EQ(restarted["termHits"][1]["selected"], true);  // selection is not saved
  EXPECT_TRUE(restarted["dialogs"].empty());

  std::filesystem::path folder = h.dir.path() / "config" / "velkano";
  // Only the owner may read or write the settings, since they hold the search terms and a
  // reference to the last file; the folder gets 0700 for the same reason.
  EXPECT_EQ(modeOf(folder / "settings.json"), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++entries;
  }
  // A count of one means settings.json stands alone: a leftover temporary or backup copy would
  // make it two.
  EXPECT_EQ(entries, 1u);
  // The search term must not leak into the error output either.
  EXPECT_EQ(run.errors.find("zanzibar"), std::string::npos) << run.errors;
}

// The trailing ampersand lets the script go on while the export is still running, so the restart
// happens in the middle of the run.
TEST(StateCommand, BackgroundedExportThenRestartLeavesTheNewStateAlone) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::StateHarness h;
  std::filesystem::path pdf = h.document("doc.pdf", {{"the zanzibar file"}});
  std::filesystem::path out = h.dir.path() / "out.pdf";
  DriverRun run = runScript(h.dir, "open " + pdf.string() + "\nadd-term zanzibar\nexport " +
                                       out.string() + " &\nrestart\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.steps[2]["isRunning"], true);
  // The run went on to its end, which landed in no state.
  const nlohmann::json& restarted = run.steps[3];
  EXPECT_EQ(restarted["status"], "Restored the last file from its saved file reference.");
  EXPECT_EQ(restarted["isRunning"], false);
  EXPECT_EQ(restarted["outputURL"], nullptr);
  EXPECT_EQ(restarted["resultsSheetPresented"], false);
  // The file shows that the export finished and was not cancelled, even though the restarted state
  // reports no output.
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(StateCommand, BadLineExitsTwoNamingItsLine) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  // Three of these scripts open with a valid line, yet no step may be printed: the whole script is
  // checked before its first action runs.
  for (const std::string& script :
       {std::string("add-term a\n\nfrobnicate\n"), std::string("rescan\nall maybe\n"),
        std::string("add-term a\nselect a x on\n"), std::string("blank-term\ntoggle 0\n")}) {
    DriverRun run = runScript(dir, script);
    EXPECT_EQ(run.exitStatus, 2) << script;
    EXPECT_TRUE(run.steps.empty()) << script;  // nothing ran
    EXPECT_NE(run.errors.find("line "), std::string::npos) << run.errors;
  }
  DriverRun run = runScript(dir, "add-term a\nfrobnicate\n");
  EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;
  // A position past the end of the list is found when the line runs.
  run = runScript(dir, "blank-term\nremove-term 5\n");
  EXPECT_EQ(run.exitStatus, 2);
  // The blank-term line had already run and printed its step before remove-term 5 failed on a list
  // that short.
  EXPECT_EQ(run.steps.size(), 1u);
  EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;
}

// A page with "secret" in its text and in a text annotation.
std::filesystem::path annotatedDocument(const testing::TempDir& dir) {
  testing::PdfBuilder b;
  return dir.write("memo.pdf",
                   testing::buildSimpleDocument(
                       b, {testing::SimplePage{"BT /F1 12 Tf 72 700 Td (the secret plan) Tj ET", "",
                                               "[0 0 612 792]",
                                               "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 "
                                               "10 30 30] /Contents (secret note) >>]"}}));
}

TEST(StateCommand, MarksAlertAndRecordlessActions) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  std::filesystem::path pdf = annotatedDocument(dir);
  std::filesystem::path out = dir.path() / "out.pdf";
  // Twelve actions, steps 0 to 11. The first export asks to keep containers and cancels at the
  // alert; the second gets past its alert but has its save panel cancelled, which the dash stands
  // for.
  DriverRun run = runScript(dir, "open " + pdf.string() +
                                     "\nadd-term secret\nregion 0 0.1,0.1,0.2,0.1\n"
                                     "polygon 0 0.5,0.5,0.7,0.5,0.6,0.7\nstyle black_bar\n"
                                     "tone dark_gray\nfill dark_gray\nexport " +
                                     out.string() +
                                     " keep cancel\nexport -\ncopy-summary\n"
                                     "receipt " +
                                     out.string() + "\nbox-tool 4\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 12u);
  // The rectangle and the polygon count as one selection each.
  EXPECT_EQ(run.steps[3]["selectionStore"]["selections"], 2);
  // Step 6 is the last of the three style lines, so all three settings must hold together by then.
  EXPECT_EQ(run.steps[6]["textStyle"], "black_bar");
  EXPECT_EQ(run.steps[6]["barTone"], "dark_gray");
  EXPECT_EQ(run.steps[6]["imageFill"], "dark_gray");

  const nlohmann::json& cancelled = run.steps[7];
  ASSERT_EQ(cancelled["alerts"].size(), 1u);
  const nlohmann::json& alert = cancelled["alerts"][0];
  EXPECT_EQ(alert["messageText"], "Keeping these containers would export target text");
  EXPECT_EQ(alert["style"], "critical");
  EXPECT_EQ(alert["firstButton"], "Keep and export anyway");
  // Return goes to the second button, so pressing it by reflex does not pick the one that exports
  // the target text.
  EXPECT_EQ(alert["returnKey"], "second");
  EXPECT_TRUE(alert["informativeText"].get<std::string>().starts_with(
      "This export removes 1 page annotation as cleanup, not redaction. None are on "
      "untouched pages."));
  EXPECT_EQ(alert["warningLines"].size(), 2u);
  EXPECT_TRUE(cancelled["dialogs"].empty());  // no save panel after Cancel
  EXPECT_FALSE(cancelled["isRunning"]);

  const nlohmann::json& panelCancelled = run.steps[8];
  ASSERT_EQ(panelCancelled["dialogs"].size(), 1u);
  EXPECT_EQ(panelCancelled["dialogs"][0]["answer"], nullptr);
  // Without keep, the same document brings up the ordinary cleanup alert instead of the critical
  // one.
  EXPECT_EQ(panelCancelled["alerts"][0]["messageText"], "Confirm cleanup before export");
  // Neither cancelled export may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(out));

  EXPECT_EQ(run.steps[9]["status"], "No verification record to copy.");
  EXPECT_EQ(run.steps[9]["clipboard"], nullptr);
  EXPECT_EQ(run.steps[10]["status"], "No verification record to export.");
  EXPECT_EQ(run.steps[11]["canvasTool"], "box");
  EXPECT_EQ(run.steps[11]["jumpRequest"], 0);
}

// Text for failure messages: the error output, then one "command -> status" line per step. Both
// fields must be strings in every step, or get throws.
std::string dumpSteps(const DriverRun& run) {
  std::string text = run.errors;
  for (const nlohmann::json& step : run.steps) {
    text += step["command"].get<std::string>() + " -> " + step["status"].get<std::string>() + "\n";
  }
  return text;
}

TEST(StateCommand, ExportsOnTheRealRuns) {
  if (!std::filesystem::exists(testing::velkanoDevPath()) || !testing::haveProgram("pdftotext")) {
    GTEST_SKIP() << "velkano-dev or pdftotext missing";
  }
  testing::TempDir dir;
  std::filesystem::path pdf = annotatedDocument(dir);
  std::filesystem::path out = dir.path() / "out.pdf";
  std::filesystem::path x = dir.path() / "X.pdf";
  std::filesystem::path xRecord = dir.path() / "X.record.json";
  // X.pdf itself stays free while its record name is taken, which sets up the third export. The
  // file written to receipt.pdf below does the same for the receipt.
  testing::writeFile(xRecord, "{\"not\": \"ours\"}\n");
  std::filesystem::path receipt = dir.path() / "receipt.pdf";
  testing::writeFile(receipt, "keep me");
  DriverRun run =
      runScript(dir, "open " + pdf.string() + "\nadd-term secret\nexport " + out.string() +
                         "\nexport " + out.string() + "\nexport " + x.string() +
                         "\ncopy-summary\nreceipt " + receipt.string() + "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 7u);

  const nlohmann::json& first = run.steps[2];
  ASSERT_EQ(first["alerts"].size(), 1u) << dumpSteps(run);
  EXPECT_TRUE(first["alerts"][0]["informativeText"].get<std::string>().starts_with(
      "This export removes 1 page annotation as cleanup, not redaction. None are on "
      "untouched pages.\n\n"));
  ASSERT_EQ(first["outputURL"], out.string()) << dumpSteps(run);
  // The outcome is read from the record, not fixed here; the test asks only that the status line
  // and the record file agree with it.
  const std::string outcome = first["lastRecord"]["outcome"];
  EXPECT_EQ(first["status"], "Complete: out.pdf — outcome " + outcome + ".");
  std::string text = testing::popplerText(out);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // Only the term goes: "the secret plan" must lose "secret" and still contain "plan".
  EXPECT_NE(text.find("plan"), std::string::npos) << text;
  nlohmann::json onDisk = nlohmann::json::parse(testing::readFile(dir.path() / "out.record.json"));
  EXPECT_EQ(onDisk["outcome"], outcome);

  // A second export to the same name gets a stamped one.
  const std::string second = run.steps[3]["outputURL"];
  EXPECT_NE(second, out.string());
  EXPECT_TRUE(std::filesystem::path(second).filename().string().starts_with("out_")) << second;

  // A free PDF name whose record name is taken counts as taken.
  const std::string third = run.steps[4]["outputURL"];
  EXPECT_TRUE(std::filesystem::path(third).filename().string().starts_with("X_")) << third;
  EXPECT_FALSE(std::filesystem::exists(x));
  EXPECT_EQ(testing::readFile(xRecord), "{\"not\": \"ours\"}\n");

  // The system clipboard's helper program copies; without one the status line says so.
  EXPECT_EQ(run.steps[5]["status"],
            SystemClipboard().command().empty()
                ? "The record summary could not be copied: no clipboard took it."
                : "Verification record summary copied to the clipboard.");
  // The summary is reported in the step whether or not a helper program took it.
  EXPECT_FALSE(run.steps[5]["clipboard"].get<std::string>().empty());
  // The receipt must not overwrite an existing file; it goes to a name starting with "receipt_"
  // instead.
  EXPECT_EQ(testing::readFile(receipt), "keep me");
  const std::string receiptStatus = run.steps[6]["status"];
  EXPECT_TRUE(receiptStatus.starts_with("Verification receipt exported: receipt_"))
      << receiptStatus;
}

TEST(StateCommand, KeptLeakFailsAndRegionsOnlyGetsPageChecks) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  std::filesystem::path pdf = annotatedDocument(dir);
  std::filesystem::path kept = dir.path() / "kept.pdf";
  std::filesystem::path regions = dir.path() / "regions.pdf";
  // Steps 0 to 6. Turning off the term's hit before the last export leaves the region as the only
  // thing to redact, which is why its page check lists no terms.
  DriverRun run =
      runScript(dir, "open " + pdf.string() + "\nadd-term secret\nexport " + kept.string() +
                         " keep &\npreview\nregion 0 0.1,0.05,0.5,0.1\n"
                         "select secret 0 off\nexport " +
                         regions.string() + "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 7u);

  // The export runs on while the next line acts: the preview is refused, and the step ends
  // with the export's own end.
  EXPECT_TRUE(run.steps[2]["isRunning"]);
  EXPECT_EQ(run.steps[2]["status"], "Running redaction and verification…");
  EXPECT_EQ(run.steps[3]["regionPreviewURL"], nullptr);

  const nlohmann::json& keptStep = run.steps[3];
  // A failed verification still counts as a completed run: the status names the outcome, and the
  // program exits 0.
  EXPECT_EQ(keptStep["status"], "Complete: kept.pdf — outcome fail.") << dumpSteps(run);
  EXPECT_EQ(keptStep["lastRecord"]["outcome"], "fail");
  EXPECT_EQ(keptStep["lastRecord"]["diagnostics"]["keep_containers"], "true");
  // Diagnostics are strings, so the comparison is with "0". The leak comes from the annotation,
  // whose "secret note" was kept.
  EXPECT_NE(keptStep["lastRecord"]["diagnostics"]["container_leaks"], "0");

  const nlohmann::json& record = run.steps[6]["lastRecord"];
  EXPECT_EQ(run.steps[6]["status"], "Complete: regions.pdf — outcome pass.") << dumpSteps(run);
  ASSERT_EQ(record["page_checks"].size(), 1u);
  EXPECT_EQ(record["page_checks"][0]["region_ids"], nlohmann::json::array({"region-0-0"}));
  EXPECT_EQ(record["page_checks"][0]["rasterized"], false);
  EXPECT_TRUE(record["page_checks"][0]["terms"].empty());
  nlohmann::json onDisk =
      nlohmann::json::parse(testing::readFile(dir.path() / "regions.record.json"));
  EXPECT_EQ(onDisk["page_checks"], record["page_checks"]);
}

// A scan whose OCR layer sits 20 pt above its printed line: the export is blocked with a
// candidate box on page 0.
std::filesystem::path misalignedScan(const testing::TempDir& dir, const std::string& line) {
  testing::PdfBuilder b;
  testing::SimplePage page = testing::scannedPage(b, testing::ScannedPage{{line}, 150});
  const std::string from = "72 700 Td";
  std::size_t at = page.content.find(from);
  // EXPECT is used because ASSERT can only appear in functions returning void. The check matters:
  // if scannedPage wrote its text position differently, the layer would stay aligned and nothing
  // would be blocked.
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) {
    page.content.replace(at, from.size(), "67 720 Td");
  }
  return dir.write("scan.pdf", testing::buildSimpleDocument(b, {page}));
}

TEST(StateCommand, BlockedExportReleasesWithTheAcceptedCandidate) {
  if (!std::filesystem::exists(testing::velkanoDevPath()) || !testing::haveProgram("pdftotext")) {
    GTEST_SKIP() << "velkano-dev or pdftotext missing";
  }
  const std::string line = "Account 4711 was closed in May 2024";
  // Each pass gets a fresh directory, so the output and settings of the first cannot affect the
  // second.
  for (bool previewFirst : {false, true}) {
    testing::TempDir dir;
    std::filesystem::path scan = misalignedScan(dir, line);
    std::filesystem::path out = dir.path() / "out.pdf";
    std::string script =
        "open " + scan.string() + "\nadd-term " + line + "\nexport " + out.string() + "\n";
    if (previewFirst) {
      script += "preview\n";
    }
    DriverRun run = runScript(dir, script + "accept-candidate\n");
    // A blocked export is a normal result of the script, not an error of the program.
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const nlohmann::json& blocked = run.steps[2];
    ASSERT_TRUE(blocked["status"].get<std::string>().starts_with("Blocked on page 1: "))
        << dumpSteps(run);
    EXPECT_NE(blocked["status"].get<std::string>().find("Review the nearby candidate"),
              std::string::npos);
    EXPECT_EQ(blocked["exportBlock"]["items"][0]["detail"], "no_ink_in_hit_box");
    // The accepting step is number 3 without the preview and 4 with it, so it is taken from the
    // end.
    const nlohmann::json& accepted = run.steps.back();
    if (previewFirst) {
      // The preview's own block offers the same candidate; it is not the export's.
      EXPECT_TRUE(
          run.steps[3]["status"].get<std::string>().starts_with("Preview blocked on page 1"))
          << dumpSteps(run);
      EXPECT_EQ(accepted["status"],
                "The original export target is no longer available. Run the export again.");
      // Accepting the preview's candidate must not release the earlier export.
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    EXPECT_EQ(accepted["status"], "Complete: out.pdf — outcome strict.") << dumpSteps(run);
    EXPECT_EQ(accepted["outputURL"], out.string());
    EXPECT_EQ(testing::popplerText(out).find("4711"), std::string::npos);
    EXPECT_EQ(accepted["lastRecord"]["outcome"], "strict");
  }
}

TEST(StateCommand, BadRunLinesExitTwo) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  // Each line breaks one rule of its command, such as a rectangle with two numbers where four are
  // needed, or a polygon with two points where three are the least. All are caught before anything
  // runs.
  for (const std::string& script :
       {std::string("region 0 0.1,0.1\n"), std::string("polygon 0 0.1,0.1,0.2,0.2\n"),
        std::string("style neon\n"), std::string("export\n"), std::string("export a.pdf now\n"),
        std::string("accept-candidate 0\n"), std::string("box-tool x\n"),
        std::string("preview now\n")}) {
    DriverRun run = runScript(dir, script);
    EXPECT_EQ(run.exitStatus, 2) << script;
    EXPECT_TRUE(run.steps.empty()) << script;
  }
  // No block to take a candidate from.
  DriverRun run = runScript(dir, "accept-candidate\n");
  EXPECT_EQ(run.exitStatus, 2);
  // With no number given, accept-candidate means item 1. The line is well formed, so it fails only
  // when it runs and finds no block.
  EXPECT_NE(run.errors.find("no block item 1"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace velkano
