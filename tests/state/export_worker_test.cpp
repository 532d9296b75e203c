// Runs in the export worker: what the application hears from it, what a worker that dies
// leaves behind (nothing), and the grey JPEG 2000 mask that aborts PDFium inside the Strict
// render. A shell script stands in for the worker where a test needs a worker that says
// exactly what the test wants.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "platform/child_process.h"
#include "record/record_writer.h"
#include "state/app_state.h"
#include "state/export_worker.h"
#include "state/export_worker_client.h"
#include "state/record_file.h"
#include "state/state_harness.h"
#include "state/state_runs.h"
#include "support/external_tools.h"
#include "support/image_mask_documents.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

// The names in a folder.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  // The iterator lists hidden files too but does not enter subfolders. Tests compare the whole
  // set, so a forgotten temporary file fails them whatever it is called.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// For paths pasted into script text, where a space or quote would otherwise break them into
// several words.
std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// An executable shell script standing in for the worker.
std::filesystem::path scriptWorker(const TempDir& dir, const std::string& body) {
  // The script lies in the same folder as the files under test. Its exit status is that of its
  // last command, so a body that ends with echo ends with status 0 unless it says exit or kills
  // itself.
  std::filesystem::path script = dir.write("worker.sh", "#!/bin/sh\n" + body + "\n");
  ::chmod(script.c_str(), 0700);
  return script;
}

// A request for `output` in `dir`.
WorkerRequest requestFor(const std::filesystem::path& input, const std::filesystem::path& output) {
  // The one term matches the text most scripts' input documents hold; the remaining fields keep
  // their defaults.
  WorkerRequest request;
  request.input = input;
  request.output = output;
  request.termMap[0] = {"secret"};
  return request;
}

std::string resultLine(const std::filesystem::path& record,
                       const std::optional<std::filesystem::path>& output) {
  return ExportWorkerProtocol::resultLine(WorkerResult{record, output, false});
}

TEST(ExportWorkerClient, ProgressArrivesAsTheRunInThisProcessWouldReportIt) {
  TempDir dir;
  const std::filesystem::path output = dir.path() / "out.pdf";
  const std::filesystem::path record = RecordWriter::recordURL(output);
  // The result line carries only paths, so the record must be on disk for the client to read it
  // back.
  RecordWriter::write(testing::FakeRuns::passRecord(), record);
  testing::writeFile(output, "released");
  using Stage = RunProgress::Stage;
  // Reads the request to its end first, so that the client can finish writing; a script that left
  // early could close the pipe in the middle of it.
  std::string body = "cat >/dev/null\n";
  for (const RunProgress::Report& report :
       std::vector<RunProgress::Report>{{Stage::precisionPass, 0, 0},
                                        {Stage::precisionPass, 1, 2},
                                        {Stage::precisionPass, 2, 2},
                                        {Stage::strict, 0, 0},
                                        {Stage::strict, 1, 3},
                                        {Stage::pixelChecks, 1, 1}}) {
    body += "echo '" + ExportWorkerProtocol::progressLine(report) + "'\n";
  }
  body += "echo '" + ExportWorkerProtocol::resultLine({record, output, true}) + "'";
  std::vector<RunProgress::Report> seen;
  PlanExecutionResult result;
  {
    // The listener belongs to this scope, so the run has to happen inside the block, while result
    // is declared outside to outlive it.
    RunProgress::Scope scope(
        [&seen](const RunProgress::Report& report) { seen.push_back(report); });
    // The script discards the request, so the output path can stand in as the input too.
    result = ExportWorkerClient::run(scriptWorker(dir, body), requestFor(output, output));
  }
  auto same = [](const RunProgress::Report& a, const RunProgress::Report& b) {
    return a.stage == b.stage && a.page == b.page && a.pageCount == b.pageCount;
  };
  // Six reports are sent and seven expected. The worker goes from strict 1 of 3 straight to
  // pixelChecks 1 of 1, and the client puts a 0, 0 report before it to open the new stage.
  // precisionPass and strict already arrive with their own 0, 0 and are not opened a second time.
  const std::vector<RunProgress::Report> expected = {
      {Stage::precisionPass, 0, 0}, {Stage::precisionPass, 1, 2}, {Stage::precisionPass, 2, 2},
      {Stage::strict, 0, 0},        {Stage::strict, 1, 3},        {Stage::pixelChecks, 0, 0},
      {Stage::pixelChecks, 1, 1}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(same(seen[i], expected[i])) << "report " << i;
  }
  EXPECT_FALSE(result.stoppedCause);
  EXPECT_EQ(result.record, testing::FakeRuns::passRecord()) << "read back from the record file";
  EXPECT_EQ(result.recordURL, record);
  EXPECT_EQ(result.outputURL, output);
  EXPECT_TRUE(result.usedStrict);
}

// A run counts as finished only if the worker's last line is a result naming the expected record
// and the worker then exits with status 0. These cases break one part of that each and expect a
// stoppedCause saying which, not an exception.
TEST(ExportWorkerClient, AWorkerThatDoesNotEndWithItsResultIsAStoppedRun) {
  struct Case {
    const char* what;
    std::string body;  // after the request is read; $OUT is the output, $REC its record
    std::string cause;
  };
  // A valid line that is no result. One case pads it with 1500000 spaces, which JSON allows after
  // a value, so only its length sets that line apart.
  const std::string progress = ExportWorkerProtocol::progressLine({});
  // The causes fall into three groups. "Without a result" means that no closing line came before
  // the end. "After its last line" means that one came but the ending or the record path does not
  // fit it, as with a result followed by status 1 or an error followed by status 0. "A line that
  // is not its own" covers unreadable lines and anything after the result, and it wins even when a
  // proper result follows, as after the stray warning.
  const std::vector<Case> cases = {
      {"killed by a signal", "echo '" + progress + "'; kill -ABRT $$",
       "the export worker ended by signal 6 without a result"},
      {"killed after its result", "echo \"$RESULT\"; kill -KILL $$",
       "the export worker ended by signal 9 after its last line"},
      {"an exit without a result", "exit 0",
       "the export worker exited with status 0 without a result"},
      {"a line of someone else's", "echo 'Warning: something'; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"a line after its result", "echo \"$RESULT\"; echo '" + progress + "'",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"a result with a failing status", "echo \"$RESULT\"; exit 1",
       "the export worker exited with status 1 after its last line"},
      {"an error with the result status", "echo '" + ExportWorkerProtocol::errorLine("x") + "'",
       "the export worker exited with status 0 after its last line"},
      {"a result naming another record", "echo '" + resultLine("/tmp/other.record.json", {}) + "'",
       "the export worker exited with status 0 after its last line"},
      // Lines that are not the protocol's: a stopped run, never a crash of this process.
      {"bytes that are no text", "printf '\\377\\000\\001{\\n'; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"a result cut off by the end", "printf '%s' \"$RESULT\" | head -c 30",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"a line far longer than any of the worker's",
       "printf '%s' '" + progress +
           "'; head -c 1500000 /dev/zero | tr '\\000' ' '; echo; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"a result nested without end",
       "head -c 200000 /dev/zero | tr '\\000' '['; echo; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"two results", "echo \"$RESULT\"; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
      {"an empty line before the result", "echo; echo \"$RESULT\"",
       "the export worker wrote a line that is not its own and exited with status 0"},
  };
  for (const Case& c : cases) {
    // A folder for each case, so that a file left by one cannot affect the next.
    TempDir dir;
    const std::filesystem::path input = dir.write("in.pdf", testing::textDocument({"secret"}));
    const std::filesystem::path output = dir.path() / "out.pdf";
    const std::filesystem::path record = RecordWriter::recordURL(output);
    RecordWriter::write(testing::FakeRuns::passRecord(), record);
    // RESULT names the right record and is a good closing line by itself; each body decides what
    // goes wrong around it.
    const std::string body =
        "cat >/dev/null\nRESULT=" + testing::shellQuoted(resultLine(record, std::nullopt)) + "\n" +
        c.body;
    PlanExecutionResult result =
        ExportWorkerClient::run(scriptWorker(dir, body), requestFor(input, output));
    EXPECT_EQ(result.stoppedCause, c.cause) << c.what;
    EXPECT_FALSE(result.outputURL) << c.what;
    EXPECT_EQ(result.recordURL, record) << c.what;
    // A readable record does lie at the location, but the run did not end properly, so its content
    // is not handed on; only the path where it would be is returned.
    EXPECT_EQ(result.record, VerificationRecord{}) << c.what;
    // No placed line was sent, so the client cannot tell whose file this is and has to leave it.
    EXPECT_TRUE(std::filesystem::exists(record))
        << c.what << ": a file the worker never said it placed stays";
  }
}

TEST(ExportWorkerClient, ARunThatThrowsIsAnErrorWithItsDescription) {
  TempDir dir;
  const std::filesystem::path input = dir.write("in.pdf", testing::textDocument({"secret"}));
  const std::string line = ExportWorkerProtocol::errorLine("No pages were selected for redaction.");
  EXPECT_THROW(
      {
        try {
          // Status 1 is what belongs to an error line; the same kind of line with status 0 is a
          // stopped run in the cases above.
          ExportWorkerClient::run(scriptWorker(dir, "cat >/dev/null; echo '" + line + "'; exit 1"),
                                  requestFor(input, dir.path() / "out.pdf"));
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "No pages were selected for redaction.");
          // EXPECT_THROW checks only the type. The text is checked in here and the exception
          // thrown on so that the outer macro still sees it.
          throw;
        }
      },
      std::runtime_error);
}

TEST(ExportWorkerClient, AMissingWorkerOrAnUnreadableRecordIsAnError) {
  TempDir dir;
  const std::filesystem::path output = dir.path() / "out.pdf";
  const WorkerRequest request = requestFor(output, output);
  try {
    // Nothing was written under this name, so the start itself fails. That is reported as an
    // exception, since no worker existed that could have stopped.
    ExportWorkerClient::run(dir.path() / "velkano-export-worker", request);
    ADD_FAILURE() << "a missing worker ran";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "The export worker could not be started: " +
                                             (dir.path() / "velkano-export-worker").string());
  }
  // The worker says it ended with its record in place, but the file is no record.
  testing::writeFile(RecordWriter::recordURL(output), "{\"outcome\":");
  const std::filesystem::path worker = scriptWorker(
      dir, "cat >/dev/null; echo '" + resultLine(RecordWriter::recordURL(output), {}) + "'");
  // The script ends as a good worker would, so the run is not a stopped one; what fails is reading
  // the cut-off JSON back, and that reaches the caller as an exception.
  EXPECT_THROW(ExportWorkerClient::run(worker, request), std::runtime_error);
}

TEST(ExportWorkerClient, OnlyWhatTheDeadWorkerPlacedIsRemoved) {
  TempDir dir;
  const std::filesystem::path input = dir.write("in.pdf", testing::textDocument({"secret"}));
  const std::filesystem::path output = dir.path() / "out.pdf";
  const std::filesystem::path record = RecordWriter::recordURL(output);
  // The worker places both files and says so; then someone else puts a file of their own at
  // the record location (made before the worker's goes, so it cannot reuse its inode), and
  // the worker dies.
  const std::string placed =
      "placed() { printf '{\"placed\":{\"device\":%s,\"inode\":%s,\"location\":\"%s\"}}\\n' "
      "$(stat -c '%d %i' \"$1\") \"$2\"; }\n";
  // The unquoted stat output splits into two words, device and inode, which fill the first two %s
  // of the printf; the location word fills the third. The record is announced with its own inode
  // and then replaced by mv, so at the end the path holds a different file from the one announced.
  // The output still has the announced identity.
  const std::string body =
      "cat >/dev/null\n" + placed + "echo pdf > " + quoted(output) + "; placed " + quoted(output) +
      " output\n" + "echo record > " + quoted(record) + "; placed " + quoted(record) + " record\n" +
      "echo theirs > " + quoted(dir.path() / "theirs") + "; mv -f " +
      quoted(dir.path() / "theirs") + " " + quoted(record) + "\n" + "kill -SEGV $$";
  PlanExecutionResult result =
      ExportWorkerClient::run(scriptWorker(dir, body), requestFor(input, output));
  EXPECT_EQ(result.stoppedCause, "the export worker ended by signal 11 without a result");
  // Path and identity both match what the worker announced, so this file is removed.
  EXPECT_FALSE(std::filesystem::exists(output)) << "the worker's own output is gone";
  // The path matches but the inode does not. Removing by path alone would delete a file the worker
  // never made.
  EXPECT_EQ(testing::readFile(record), "theirs\n") << "someone else's file stays";
}

TEST(ExportWorkerClient, AnOutputPlacedAfterItsRecordButNeverToldOfGoesWithTheRecord) {
  // The worker places its record and says so, then places the output and dies before it can
  // say so: the output its record describes goes too; a file the record does not describe
  // stays.
  struct Case {
    const char* what;
    std::string atOutput;
    bool removed;
  };
  // In both cases the worker announces only the record and dies with the output in place. What
  // differs is whether the bytes at the output are those the record describes: the second text is
  // shorter and reads differently, so it cannot match.
  for (const Case& c : {Case{"the record's own output", "%PDF-1.7 the proven output", true},
                        Case{"someone else's file", "%PDF-1.7 another file", false}}) {
    TempDir dir;
    const std::filesystem::path input = dir.write("in.pdf", testing::textDocument({"secret"}));
    const std::filesystem::path output = dir.path() / "out.pdf";
    const std::filesystem::path record = RecordWriter::recordURL(output);
    const std::filesystem::path stagedOutput =
        dir.write("staged.pdf", "%PDF-1.7 the proven output");
    // The order matters: the record is made from staged.pdf while it still holds the proven bytes,
    // and only then is the file overwritten with the text of the case.
    VerificationRecord content = testing::FakeRuns::passRecord();
    content.output = RecordWriter::fileRecord(stagedOutput, 1).record;
    // The description was taken from staged.pdf, but the file will stand at out.pdf, so the record
    // has to carry that name.
    content.output->name = "out.pdf";
    RecordWriter::write(content, dir.path() / "staged.record.json");
    testing::writeFile(stagedOutput, c.atOutput);
    // A rename within one folder keeps the inode, so the identity printed after the first mv is
    // that of the staged record. The second mv has no placed line after it, which is the gap this
    // test is about.
    const std::string body =
        "cat >/dev/null\nmv " + quoted(dir.path() / "staged.record.json") + " " + quoted(record) +
        "\nprintf '{\"placed\":{\"device\":%s,\"inode\":%s,\"location\":\"record\"}}\\n' "
        "$(stat -c '%d %i' " +
        quoted(record) + ")\nmv " + quoted(stagedOutput) + " " + quoted(output) + "\nkill -KILL $$";
    PlanExecutionResult result =
        ExportWorkerClient::run(scriptWorker(dir, body), requestFor(input, output));
    EXPECT_EQ(result.stoppedCause, "the export worker ended by signal 9 without a result")
        << c.what;
    // The record was announced and still has the same identity, so it goes in both cases; the
    // output's fate depends on its content.
    EXPECT_FALSE(std::filesystem::exists(record)) << c.what;
    EXPECT_EQ(std::filesystem::exists(output), !c.removed) << c.what;
  }
}

TEST(ExportWorkerClient, TheRunnersHandTheWorkerTheirRequestAsGiven) {
  TempDir dir;
  const std::filesystem::path saved = dir.path() / "request.json";
  // Stores its standard input as it came and then answers with an error. cat finishes before the
  // echo, so the request file is complete by the time the client sees the answer.
  const std::filesystem::path worker =
      scriptWorker(dir, "cat > " + quoted(saved) + "\necho '" +
                            ExportWorkerProtocol::errorLine("seen") + "'; exit 1");
  const PlanRunners runners = PlanRunners::inWorker(worker, WorkerTestAbort::afterPass);
  const RegionSelection region =
      RegionSelection::rectangle(1, {0.1, 0.2}, {0.3, 0.4}, std::nullopt, true, false);
  // The throw is expected, since the script always answers with an error; only the saved request
  // matters. The two boxes hold different numbers, 1 to 4 and 5 to 8, so that swapping them on the
  // way would show in the comparison below.
  EXPECT_THROW(
      runners.runAcceptedCandidate("/in.pdf", "/out.pdf", {{2, {"a", "b"}}}, {region}, 2,
                                   TextRedactionStyle::blackBar, Rect{1, 2, 3, 4}, Rect{5, 6, 7, 8},
                                   BarTone::darkGray, ImageFillColor::darkGray, true),
      std::runtime_error);
  std::optional<WorkerRequest> request =
      ExportWorkerProtocol::decodeRequest(testing::readFile(saved));
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, (WorkerRequest{"/in.pdf",
                                     "/out.pdf",
                                     {{2, {"a", "b"}}},
                                     {region},
                                     TextRedactionStyle::blackBar,
                                     BarTone::darkGray,
                                     ImageFillColor::darkGray,
                                     true,
                                     PlanCandidate{2, Rect{1, 2, 3, 4}, Rect{5, 6, 7, 8}},
                                     WorkerTestAbort::afterPass}));

  // The script overwrites request.json, so the file now holds this second request. A plain run has
  // no candidate, and inWorker without a second argument must ask for no test abort.
  EXPECT_THROW(PlanRunners::inWorker(worker).run("/in.pdf", "/o.pdf", {}, {region},
                                                 TextRedactionStyle::remove, BarTone::black,
                                                 ImageFillColor::black, false),
               std::runtime_error);
  request = ExportWorkerProtocol::decodeRequest(testing::readFile(saved));
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->candidate);
  EXPECT_EQ(request->testAbort, WorkerTestAbort::none);
  EXPECT_EQ(request->selections, std::vector<RegionSelection>{region});
}

// The real worker of the build.
struct RealWorker : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so every test starts with a folder of its own
  // and may compare its whole contents.
  TempDir dir;
  std::filesystem::path worker = testing::exportWorkerPath();

  // A skip in SetUp also keeps the test body from running, so the tests need no check of their own
  // for a missing worker.
  void SetUp() override {
    if (!std::filesystem::exists(worker)) {
      GTEST_SKIP() << "the export worker is not built: " << worker;
    }
  }
  std::filesystem::path document() {
    return dir.write("in.pdf", testing::textDocument({"Invoice for Smith", "a secret line"}));
  }
};

TEST_F(RealWorker, AnExportInTheWorkerIsTheExportInThisProcess) {
  // The same run in this process and in the worker, each to out.pdf in a folder of its own:
  // the same record (but for its time) and the same bytes.
  const std::filesystem::path input = document();
  const RegionSelection region =
      RegionSelection::rectangle(0, {0.05, 0.05}, {0.2, 0.15}, std::nullopt, true, false);
  const PlanRunners::TermMap terms{{0, {"secret"}}};
  // The record contains the output's file name, so both runs have to write out.pdf; separate
  // folders keep them apart without making the records differ.
  std::filesystem::create_directory(dir.path() / "here");
  std::filesystem::create_directory(dir.path() / "there");
  PlanExecutionResult here = PlanRunners::inProcess().run(
      input, dir.path() / "here" / "out.pdf", terms, {region}, TextRedactionStyle::remove,
      BarTone::black, ImageFillColor::black, false);
  PlanExecutionResult there = PlanRunners::inWorker(worker).run(
      input, dir.path() / "there" / "out.pdf", terms, {region}, TextRedactionStyle::remove,
      BarTone::black, ImageFillColor::black, false);
  EXPECT_FALSE(there.stoppedCause);
  ASSERT_TRUE(there.outputURL);
  EXPECT_EQ(*there.outputURL, dir.path() / "there" / "out.pdf");
  EXPECT_EQ(there.recordURL, dir.path() / "there" / "out.record.json");
  EXPECT_EQ(there.record.outcome, Outcome::pass);
  EXPECT_EQ(there.usedStrict, here.usedStrict);
  EXPECT_FALSE(there.pageCheckWarning);
  // Only the time and the run's duration may differ.
  auto timeless = [](VerificationRecord record) {
    // Works on a copy, so the records themselves keep their times for the comparison with the file
    // below.
    record.created_at = "";
    for (CheckResult& check : record.checks) {
      // Details such as wall_ms=412 and wall_ms=398 both become wall_ms=, while other details are
      // left alone and still have to agree.
      if (check.detail && check.detail->starts_with("wall_ms=")) {
        check.detail = "wall_ms=";
      }
    }
    return VerificationRecordCoding::encode(record);
  };
  EXPECT_EQ(timeless(there.record), timeless(here.record))
      << "the record the worker wrote, read back";
  // Here the time is included: the returned record has to be the one in the file, with nothing
  // added or changed on the way.
  EXPECT_EQ(RecordFile::read(there.recordURL), there.record);
  EXPECT_EQ(testing::readFile(*there.outputURL), testing::readFile(*here.outputURL))
      << "the same bytes from either process";
  // Extracts the text from the finished file itself, so the term's removal does not rest on the
  // record's word alone.
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(*there.outputURL);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find("secret"), std::string::npos) << texts[0];
  EXPECT_EQ(texts, PDFiumVerifier::pageTexts(*here.outputURL));
  EXPECT_EQ(namesIn(dir.path() / "there"), (std::set<std::string>{"out.pdf", "out.record.json"}));
}

TEST_F(RealWorker, AWorkerThatAbortsLeavesNothingAtEitherLocation) {
  const std::filesystem::path input = document();
  const RegionSelection region =
      RegionSelection::rectangle(0, {0.05, 0.05}, {0.2, 0.15}, std::nullopt, true, false);
  struct Case {
    const char* what;
    WorkerTestAbort abort;
    PlanRunners::TermMap terms;
  };
  // The abort points are reached with a term and with the region alone, because a request without
  // terms takes a pass of its own. Together they cover an end before anything was done, one with
  // the work done but not placed, and one with a record standing at its location.
  const std::vector<Case> cases = {
      {"before the run", WorkerTestAbort::atStart, {{0, {"secret"}}}},
      {"after the combined pass", WorkerTestAbort::afterPass, {{0, {"secret"}}}},
      {"after the region pass", WorkerTestAbort::afterPass, {}},
      {"with the record placed", WorkerTestAbort::afterRecordPlaced, {{0, {"secret"}}}},
      {"with a region-only record placed", WorkerTestAbort::afterRecordPlaced, {}},
  };
  // The cases share the folder and the output path, so each must leave it with in.pdf alone or the
  // following ones fail too.
  for (const Case& c : cases) {
    const std::filesystem::path output = dir.path() / "out.pdf";
    PlanExecutionResult result =
        PlanRunners::inWorker(worker, c.abort)
            .run(input, output, c.terms, {region}, TextRedactionStyle::remove, BarTone::black,
                 ImageFillColor::black, false);
    // Signal 6 is SIGABRT, the same ending whichever point the worker had reached.
    EXPECT_EQ(result.stoppedCause, "the export worker ended by signal 6 without a result")
        << c.what;
    EXPECT_FALSE(result.outputURL) << c.what;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"in.pdf"})
        << c.what << ": nothing at the output or record location, no temporary file";
  }
}

TEST_F(RealWorker, AWorkerDyingWithItsRecordPlacedWouldLeaveItWithoutTheCleanUp) {
  // The seam does place the record: started directly, the dead worker leaves it behind.
  const std::filesystem::path input = document();
  WorkerRequest request = requestFor(input, dir.path() / "out.pdf");
  request.testAbort = WorkerTestAbort::afterRecordPlaced;
  // Starts the worker through ChildProcess and not through the client, because the client's
  // clean-up would remove the very file this test wants to see.
  ChildProcess::Request child;
  child.program = worker;
  child.environment = ChildProcess::currentEnvironment();
  child.cap = 1 << 20;
  child.standardInput = ExportWorkerProtocol::encodeRequest(request);
  std::vector<std::string> lines;
  // Copies each view into a string, since the lines are looked at after the run is over.
  child.outputLine = [&lines](std::string_view line) { lines.emplace_back(line); };
  ChildResult ended = ChildProcess::run(child);
  EXPECT_EQ(ended.signal, SIGABRT);
  // The record without its output shows the order of placing: the record goes first, and the abort
  // falls between the two.
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.pdf", "out.record.json"}));
  ASSERT_FALSE(lines.empty());
  // The worker's last words are the placed line. Announcing the file before going on is what lets
  // the client find and remove it after such a death.
  std::optional<WorkerLine> last = ExportWorkerProtocol::decodeLine(lines.back());
  ASSERT_TRUE(last && last->placed);
  EXPECT_EQ(last->placed->location, WorkerLocation::record);
  std::optional<FileIdentity> record = FileIdentity::of(dir.path() / "out.record.json");
  ASSERT_TRUE(record);
  // The announced inode is that of the file now at the location, the match the client depends on
  // before it deletes anything.
  EXPECT_EQ(last->placed->inode, record->inode);
}

TEST_F(RealWorker, ARequestItCannotReadEndsItWithoutALine) {
  ChildProcess::Request child;
  child.program = worker;
  child.environment = ChildProcess::currentEnvironment();
  child.cap = 1 << 20;
  // Well-formed JSON, but without the paths and other keys a request needs, so decoding fails and
  // not parsing.
  child.standardInput = "{\"version\":1}";
  ChildResult ended = ChildProcess::run(child);
  // A status of its own with nothing on standard output: the explanation goes to standard error,
  // because a line that is not the protocol's would be taken for a foreign one.
  EXPECT_EQ(ended.exitStatus, ExportWorker::badRequest);
  EXPECT_EQ(ended.output, "");
  EXPECT_NE(ended.errors.find("not readable"), std::string::npos) << ended.errors;
}

// The grey JPEG 2000 image declared an image mask: PDFium aborts while the Strict step
// renders its page (a bounds assertion in its own code).
TEST_F(RealWorker, TheGreyJpeg2000MaskThatAbortsPdfiumIsAStoppedRunThatWroteNothing) {
  // With true the page reaches the Strict step, which has to render the mask; the variant with
  // false is used further down.
  const std::filesystem::path input =
      dir.write("mask.pdf", testing::grayJpeg2000MaskDocument(true));
  const std::filesystem::path output = dir.path() / "mask_redacted.pdf";
  // In a process of its own the run does abort.
  WorkerRequest request = requestFor(input, output);
  // Replaces the whole map, so the term requestFor put in is gone and only Falcon is searched for.
  request.termMap = {{0, {"Falcon"}}};
  ChildProcess::Request child;
  child.program = worker;
  child.environment = ChildProcess::currentEnvironment();
  child.cap = 1 << 20;
  child.standardInput = ExportWorkerProtocol::encodeRequest(request);
  // An ASSERT, because the rest of the test means something only while PDFium aborts here.
  // Otherwise the checks below would fail with messages that point at the client.
  ASSERT_EQ(ChildProcess::run(child).signal, SIGABRT)
      << "PDFium no longer aborts on this page: the fixture shows nothing any more";
  // No client was there to clean up, so the abort comes before either file is placed and before
  // any temporary file is left in this folder.
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"mask.pdf"});

  PlanExecutionResult result = PlanRunners::inWorker(worker).run(
      input, output, {{0, {"Falcon"}}}, {}, TextRedactionStyle::remove, BarTone::black,
      ImageFillColor::black, false);
  EXPECT_EQ(result.stoppedCause, "the export worker ended by signal 6 without a result");
  EXPECT_FALSE(result.outputURL);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"mask.pdf"})
      << "nothing at the output or record location";

  // The same document with the line drawn visibly goes through Precision, never rendering
  // the mask, and is released.
  const std::filesystem::path visible =
      dir.write("visible.pdf", testing::grayJpeg2000MaskDocument(false));
  // The same term and options as the stopped run, so the different ending comes from the document
  // alone.
  PlanExecutionResult released = PlanRunners::inWorker(worker).run(
      visible, dir.path() / "visible_redacted.pdf", {{0, {"Falcon"}}}, {},
      TextRedactionStyle::remove, BarTone::black, ImageFillColor::black, false);
  EXPECT_FALSE(released.stoppedCause);
  EXPECT_EQ(released.record.outcome, Outcome::pass);
  ASSERT_TRUE(released.outputURL);
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(*released.outputURL);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find("Falcon"), std::string::npos) << texts[0];
}

// The application's state with the real worker: the page that aborts PDFium in the Strict
// render is a stopped export and a stopped preview, nothing is left behind, and the same state
// exports the next document.
TEST_F(RealWorker, TheStateTurnsTheAbortingPageIntoAStoppedRunAndGoesOn) {
  testing::StateHarness h;
  // TMPDIR will point at this empty folder, so that a preview file left behind can be found by
  // checking that the folder is still empty.
  const std::filesystem::path temp = h.dir.path() / "temp";
  std::filesystem::create_directory(temp);
  const char* savedTemp = std::getenv("TMPDIR");
  // Copied into a string at once, because the pointer from getenv may not stay valid after setenv.
  const std::optional<std::string> saved =
      savedTemp ? std::optional<std::string>(savedTemp) : std::nullopt;
  ::setenv("TMPDIR", temp.c_str(), 1);
  std::unique_ptr<AppState> state = h.make();
  // Set before the first run, so that both the preview and the exports go through the real worker.
  state->runners = PlanRunners::inWorker(worker);
  // Drains the queue before and after each background job, because a finished job may queue work
  // and that work may start another job. It returns when no job is left to release.
  auto runAll = [&h] {
    h.queue.drain();
    while (h.runner.releaseOne()) {
      h.queue.drain();
    }
  };
  // A folder that holds nothing but export results, so that is_empty and the set of names below
  // are exact; the input documents stay outside it.
  const std::filesystem::path folder = dir.path() / "out";
  std::filesystem::create_directory(folder);
  const std::filesystem::path mask = dir.write("mask.pdf", testing::grayJpeg2000MaskDocument(true));
  h.open(*state, mask);
  runAll();
  state->addTerm("Falcon");

  state->generatePreview();
  runAll();
  // The status tells the user only that the run stopped and that nothing was written; the signal
  // appears in the log line checked further down.
  EXPECT_EQ(state->status(),
            "Preview failed: The export stopped unexpectedly; nothing was written.");
  EXPECT_FALSE(state->regionPreviewURL());
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "no preview file left";

  // The answer has to be queued before the export starts, since the harness takes the save
  // location from this list.
  h.dialogs.answers.push_back(folder / "mask_redacted.pdf");
  state->exportRedacted();
  runAll();
  EXPECT_EQ(state->status(), "The export stopped unexpectedly; nothing was written.");
  // The state has to be idle again with neither output nor record, or the next export could not
  // start or would show leftovers of this one.
  EXPECT_FALSE(state->isRunning());
  EXPECT_FALSE(state->outputURL());
  EXPECT_FALSE(state->lastRecord());
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing at the output or record location";
  EXPECT_EQ(h.logger.lines.back(),
            "Velkano export stopped: the export worker ended by signal 6 without a result");

  // The same AppState goes on with another document, which shows that the worker's death did not
  // reach the process holding the state.
  h.open(*state, dir.write("visible.pdf", testing::grayJpeg2000MaskDocument(false)));
  runAll();
  h.dialogs.answers.push_back(folder / "visible_redacted.pdf");
  state->exportRedacted();
  runAll();
  EXPECT_EQ(state->status(), "Complete: visible_redacted.pdf — outcome pass.");
  EXPECT_TRUE(state->lastRecord() && state->lastRecord()->page_checks)
      << "the record read back, with the page checks added in this process";
  EXPECT_EQ(namesIn(folder),
            (std::set<std::string>{"visible_redacted.pdf", "visible_redacted.record.json"}));

  // Destroyed while TMPDIR still names the test's folder, so that anything the state does with
  // temporary files on its way out happens there.
  state.reset();
  // The environment belongs to the whole process, so later tests would inherit the change. A
  // variable that was not set is removed again and not left empty. The test uses only EXPECT
  // checks, since a failed ASSERT would return before this point.
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace velkano
