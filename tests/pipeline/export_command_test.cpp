// velkano-dev export, run as a user runs it, checked with independent readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/region_pipeline_fixtures.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

using testing::RegionDocument;
using testing::TempDir;

// The page index before the colon counts from 0. A region naming a page past the end ends
// differently from a malformed one: exit 1 against exit 2.
constexpr const char* kRegion = "0:0.1,0.1,0.4,0.1";  // insideRegion()

// Each test gets its own temporary folder, with the output and its record side by side in it: for
// out.pdf the tool names the record out.record.json. The strings output and errors hold the last
// exportRun only, so a test that runs twice must read them in between.
class ExportCommandTest : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the bodies can take the tool for
  // granted.
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
  }

  // Only the program's path is quoted. The arguments are pasted into the shell line as they are,
  // so a caller must pass each path through quoted() first.
  std::string tool(const std::string& args) const {
    return testing::shellQuoted(testing::velkanoDevPath().string()) + " " + args;
  }
  // Runs export; stdout goes to `output`, stderr to `errors`.
  int exportRun(const std::string& args) {
    // Standard error goes to a file of its own so that output holds nothing but the JSON that the
    // tests parse. The redirection truncates the file, so messages of an earlier run in the same
    // test do not linger.
    const std::filesystem::path errorFile = dir.path() / "stderr.txt";
    testing::CommandResult result = testing::runCommand(tool("export " + args) + " 2>" +
                                                        testing::shellQuoted(errorFile.string()));
    output = result.output;
    errors = testing::readFile(errorFile);
    return result.exitStatus;
  }
  std::string quoted(const std::filesystem::path& path) const {
    return testing::shellQuoted(path.string());
  }
  // Takes the value from the audit's text up to the end of its line. The label is 13 characters
  // long: for "annotations: 1" at position 0 the newline is at 14, so the length is 14 - 0 - 13 =
  // 1. A report without the label gives "?", which equals no count a test expects.
  std::string annotations(const std::filesystem::path& pdf) const {
    std::string audit = testing::runCommand(tool("audit " + quoted(pdf))).output;
    std::size_t at = audit.find("annotations: ");
    return at == std::string::npos ? "?" : audit.substr(at + 13, audit.find('\n', at) - at - 13);
  }

  // Must stay declared before the two paths below: members are initialised in the order of
  // declaration, and both call dir.path().
  TempDir dir;
  std::filesystem::path out = dir.path() / "out.pdf";
  std::filesystem::path recordFile = dir.path() / "out.record.json";
  std::string output;
  std::string errors;
};

TEST_F(ExportCommandTest, RegionOverAParagraphIsRemovedByPrecision) {
  const std::filesystem::path in = dir.write("in.pdf", RegionDocument{}.build());
  // An assertion rather than an expectation, because parsing throws when a failed run leaves no
  // JSON on stdout.
  ASSERT_EQ(exportRun(quoted(in) + " " + quoted(out) + " --region " + kRegion), 0) << errors;
  nlohmann::json json = nlohmann::json::parse(output);
  EXPECT_EQ(json["outcome"], "pass");
  EXPECT_EQ(json["pipeline"], "precision-region");
  EXPECT_EQ(json["usedStrict"], false);
  EXPECT_EQ(json["output"], out.string());
  EXPECT_EQ(json["record"], recordFile.string());
  EXPECT_EQ(json["support"]["mode"], "precision");
  EXPECT_TRUE(json["notices"].is_array());
  EXPECT_TRUE(json["elapsedSeconds"].is_number());
  EXPECT_NE(json["pdfEngine"].get<std::string>().find("qpdf"), std::string::npos);

  // The output is read twice, by poppler and by the tool's own text command, so text that only one
  // of the two readers can still see also fails the test.
  for (const std::string& text :
       {testing::popplerText(out), testing::runCommand(tool("text " + quoted(out))).output}) {
    EXPECT_EQ(text.find("Inside"), std::string::npos) << text;
    EXPECT_EQ(text.find("words"), std::string::npos) << text;
    // The words are looked up one at a time, so the spacing and line breaks a reader puts between
    // them do not matter.
    for (const char* kept :
         {"Right", "side", "Below", "the", "region", "Second", "page", "stays"}) {
      EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    }
  }
  // record-check works from the record file on disk, not from the JSON on stdout. It prints the
  // recorded outcome as one word and a newline.
  testing::CommandResult check = testing::runCommand(tool("record-check " + quoted(recordFile)));
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_EQ(check.output, "pass\n");
  if (testing::haveProgram("qpdf")) {
    EXPECT_EQ(testing::runCommand("qpdf --check " + quoted(out) + " >/dev/null").exitStatus, 0);
  }
}

// Runs all four pairings of content and --keep in one folder. Unlike a region over plain text,
// which ends in "pass", these end in "strict" and still exit 0, so the exit status alone does not
// tell the two outcomes apart.
TEST_F(ExportCommandTest, RegionOverAShapeOrAnImageIsRasterized) {
  for (bool ccitt : {false, true}) {
    for (bool keep : {false, true}) {
      RegionDocument document;
      // Just one of the two flags is set in each round, so the reason code can be traced to a
      // single kind of content.
      document.shape = !ccitt;
      document.ccitt = ccitt;
      const std::filesystem::path in = dir.write("in.pdf", document.build());
      // The tool turns down an output or record path that is already taken, so without these
      // removals the second round would exit 2.
      std::filesystem::remove(out);
      std::filesystem::remove(recordFile);
      const std::string name = std::string(ccitt ? "ccitt" : "shape") + (keep ? " kept" : "");
      ASSERT_EQ(exportRun(quoted(in) + " " + quoted(out) + " --region " + kRegion +
                          (keep ? " --keep" : "")),
                0)
          << name << ": " << errors;
      nlohmann::json json = nlohmann::json::parse(output);
      EXPECT_EQ(json["outcome"], "strict") << name;
      EXPECT_EQ(json["pipeline"], "strict-region-raster") << name;
      EXPECT_EQ(json["usedStrict"], true) << name;
      // The shape is named as vector content, the image as an image.
      EXPECT_EQ(json["support"]["reason_code"], ccitt ? "image_region" : "vector_content") << name;
      // Searching the dumped array finds the code wherever it stands among the notices, whatever
      // else is listed there.
      EXPECT_NE(
          json["notices"].dump().find(ccitt ? "strict_region_rasterized" : "strict_vector_content"),
          std::string::npos)
          << name;

      testing::GrayImage render = testing::popplerGray(out, 0, 72, false);
      ASSERT_TRUE(render.valid());
      // At 72 dpi one pixel is one point, so this looks 150 pt to the right and 120 pt down. White
      // is 255; the bound leaves a little room for near-white.
      EXPECT_GT(render.at(150, 120), 240) << name << ": the region is white";
      EXPECT_NE(testing::popplerPageText(out, 1).find("Second page stays"), std::string::npos)
          << name;
      // With --keep one annotation remains in the output, and without it none.
      EXPECT_EQ(annotations(out), keep ? "1" : "0") << name;
      EXPECT_EQ(testing::runCommand(tool("record-check " + quoted(recordFile))).output, "strict\n");
    }
  }
}

// The region is well formed, so the run gets past argument parsing and fails with exit 1 and a
// message of its own. A --term on a page past the end is instead a bad argument with exit 2.
TEST_F(ExportCommandTest, RegionsBeyondTheLastPageWriteNothing) {
  const std::filesystem::path in = dir.write("in.pdf", RegionDocument{}.build());
  EXPECT_EQ(exportRun(quoted(in) + " " + quoted(out) + " --region 5:0.1,0.1,0.4,0.1"), 1);
  EXPECT_NE(errors.find("No pages were selected for redaction."), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST_F(ExportCommandTest, TakenOutputOrRecordIsABadArgument) {
  const std::filesystem::path in = dir.write("in.pdf", RegionDocument{}.build());
  // The first round occupies the output path and the second the record path. Either one alone must
  // stop the run, leave the existing bytes as they were and keep the other file from being
  // created.
  for (const std::filesystem::path& taken : {out, recordFile}) {
    std::filesystem::remove(out);
    std::filesystem::remove(recordFile);
    testing::writeFile(taken, "mine");
    EXPECT_EQ(exportRun(quoted(in) + " " + quoted(out) + " --region " + kRegion), 2);
    EXPECT_NE(errors.find(taken.string()), std::string::npos) << errors;
    EXPECT_EQ(testing::readFile(taken), "mine");
    EXPECT_FALSE(std::filesystem::exists(taken == out ? recordFile : out));
  }
}

TEST_F(ExportCommandTest, BadArgumentsAndAMissingInputExitTwo) {
  const std::filesystem::path in = dir.write("in.pdf", RegionDocument{}.build());
  const std::string pair = quoted(in) + " " + quoted(out);
  // Among these are a call without any mark, a term with no text after the colon, a candidate of
  // two numbers instead of four, a region whose third number is zero, and an output path equal to
  // the input.
  for (const std::string& bad :
       {std::string(""), quoted(in), pair,
        pair + " --term 0:", pair + " --term 0:Inside --candidate 0:1,2",
        pair + " --region 0:0.1,0.1,0,0.2", pair + " --region " + kRegion + " --style bold",
        pair + " --region " + kRegion + " --tone pink",
        quoted(in) + " " + quoted(in) + " --region " + kRegion,
        quoted(dir.path() / "missing.pdf") + " " + quoted(out) + " --region " + kRegion}) {
    EXPECT_EQ(exportRun(bad), 2) << bad;
    EXPECT_NE(errors.find("usage:"), std::string::npos) << bad << "\n" << errors;
  }
  // One check after the loop covers all the runs, as nothing in the loop deletes the output.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ExportCommandTest, PasswordLockedInputIsRefused) {
  if (!testing::haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  const std::filesystem::path plain = dir.write("plain.pdf", RegionDocument{}.build());
  const std::filesystem::path locked = dir.path() / "locked.pdf";
  // qpdf takes the user password first, then the owner password and the key length. A non-empty
  // user password is what makes the file impossible to open without it.
  ASSERT_EQ(testing::runCommand("qpdf --encrypt open-me owner 256 -- " + quoted(plain) + " " +
                                quoted(locked))
                .exitStatus,
            0);
  EXPECT_EQ(exportRun(quoted(locked) + " " + quoted(out) + " --region " + kRegion), 3) << errors;
  nlohmann::json json = nlohmann::json::parse(output);
  EXPECT_EQ(json["outcome"], "refuse");
  EXPECT_EQ(json["output"], nullptr);
  EXPECT_EQ(json["support"]["reason_code"], "user_password");
  EXPECT_FALSE(std::filesystem::exists(out));
  // A refusal leaves a record although there is no output, unlike a bad argument, which leaves
  // neither.
  EXPECT_EQ(testing::runCommand(tool("record-check " + quoted(recordFile))).output, "refuse\n");
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// The README's third set-up line, run as written from a folder that holds the built tools
// as build/tools and the committed resources.
TEST(ReadmeExportLine, RunsAsWrittenAndRemovesTheTermAndTheImage) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev not built";
  }
  const std::filesystem::path source(VELKANO_SOURCE_DIR);
  std::ifstream readme(source / "README.md");
  std::string line;
  std::string command;
  while (std::getline(readme, line)) {
    // rfind with position 0 can match only at the start of the line, so a mention of the command
    // inside a sentence is passed over. The first matching line is used whole.
    if (line.rfind("build/tools/velkano-dev export ", 0) == 0) {
      command = line;
      break;
    }
  }
  ASSERT_FALSE(command.empty()) << "no export line in README.md";
  std::ifstream ci(source / ".ci" / "run");
  std::stringstream ciText;
  ciText << ci.rdbuf();
  // The whole line must occur in the script character for character, so a change to the README's
  // command has to be made there too. A script that cannot be read gives an empty text and fails
  // here.
  EXPECT_NE(ciText.str().find(command), std::string::npos) << ".ci/run does not run it";

  testing::TempDir dir;
  // build is a real folder and only tools inside it is a link. The command writes to build/, so
  // its output lands in the temporary folder and not in the source tree.
  std::filesystem::create_directories(dir.path() / "build");
  std::filesystem::create_directory_symlink(testing::velkanoDevPath().parent_path(),
                                            dir.path() / "build" / "tools");
  std::filesystem::create_directory_symlink(source / "resources", dir.path() / "resources");
  const testing::CommandResult result =
      testing::runCommand("cd " + testing::shellQuoted(dir.path().string()) + " && " + command);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  const nlohmann::json json = nlohmann::json::parse(result.output);
  EXPECT_EQ(json["outcome"], "pass");
  // The paths are reported as they were given on the command line, relative to the working folder,
  // so the file itself is looked up under dir below.
  EXPECT_EQ(json["output"], "build/sample_redacted.pdf");
  EXPECT_EQ(json["record"], "build/sample_redacted.record.json");
  const std::filesystem::path out = dir.path() / "build" / "sample_redacted.pdf";
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "build" / "sample_redacted.record.json"));

  if (testing::haveProgram("pdftotext")) {
    const std::string text =
        testing::runCommand("pdftotext " + testing::shellQuoted(out.string()) + " -").output;
    // The two checks belong together: the term is gone, while other text is still there, which an
    // emptied page would not show.
    EXPECT_EQ(text.find("Falcon"), std::string::npos) << text;
    EXPECT_NE(text.find("ACCT-4417-2291"), std::string::npos) << text;
  }
  if (testing::haveProgram("pdftoppm")) {
    // The image (x 72..216, y 500..608 pt of 612 x 792) rendered at 72 dpi: its middle pixel
    // (x 144, y 792 - 554 = 238) is black now, and was mid gray.
    const std::string pixel =
        testing::runCommand("pdftoppm -r 72 -x 144 -y 238 -W 1 -H 1 -gray " +
                            testing::shellQuoted(out.string()) + " | tail -c 1 | od -An -tu1")
            .output;
    // A one-pixel PGM ends in its single gray byte, which tail keeps and od prints as a decimal
    // number. stoi skips the blanks od puts in front.
    EXPECT_EQ(std::stoi(pixel), 0) << pixel;
  }
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// A scan whose OCR layer sits 20 pt above its printed line (the term is the whole line, so
// the ink search finds the one band shaped like it): the export is blocked with a candidate
// box, and that box given back with --candidate releases a proven output.
TEST(ExportCandidate, BlockedScanReleasesWithThePrintedCandidate) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev not built";
  }
  const std::string line = "Account 4711 was closed in May 2024";
  testing::PdfBuilder b;
  testing::SimplePage page = testing::scannedPage(b, testing::ScannedPage{{line}, 150});
  const std::string from = "72 700 Td";
  // Guards the replacement below: if the position operator were not found, replace would be called
  // with npos and throw.
  ASSERT_NE(page.content.find(from), std::string::npos);
  // Besides the 20 pt upwards (700 to 720), the layer moves 5 pt to the left (72 to 67).
  page.content.replace(page.content.find(from), from.size(), "67 720 Td");
  testing::TempDir dir;
  const std::filesystem::path in = dir.write("in.pdf", testing::buildSimpleDocument(b, {page}));
  const std::filesystem::path out = dir.path() / "out.pdf";
  // The same command line serves all three runs, so they share one output path and one record.
  // Standard error is not merged in, which keeps the output parseable.
  const std::string command = testing::shellQuoted(testing::velkanoDevPath().string()) +
                              " export " + testing::shellQuoted(in.string()) + " " +
                              testing::shellQuoted(out.string()) + " --term " +
                              testing::shellQuoted("0:" + line);

  const testing::CommandResult blocked = testing::runCommand(command);
  ASSERT_EQ(blocked.exitStatus, 4) << blocked.output;
  EXPECT_FALSE(std::filesystem::exists(out));
  const nlohmann::json json = nlohmann::json::parse(blocked.output);
  EXPECT_EQ(json["outcome"], "uncertain");
  ASSERT_EQ(json["pixelChecks"].size(), 1u);
  EXPECT_EQ(json["pixelChecks"][0]["page"], 0);
  // The text layer gives the term's box, but the printed line lies below it, so the box holds no
  // ink to remove.
  EXPECT_EQ(json["pixelChecks"][0]["detail"], "no_ink_in_hit_box");
  const nlohmann::json box = json["pixelChecks"][0]["candidateBox"];
  // Stops before the box is indexed, as reading numbers out of a null value would throw.
  ASSERT_TRUE(box.is_array()) << blocked.output;

  std::string candidate = "0:";
  // Builds the argument from the four numbers with six decimals each: a box of 0.1, 0.2, 0.3, 0.4
  // becomes "0:0.100000,0.200000,0.300000,0.400000".
  for (std::size_t i = 0; i < 4; ++i) {
    candidate += (i == 0 ? "" : ",") + std::to_string(box[i].get<double>());
  }
  // Depends on the blocked run before it: that run's record is already at the record path, and
  // here it does not count as taken.
  const testing::CommandResult released =
      testing::runCommand(command + " --candidate " + candidate);
  ASSERT_EQ(released.exitStatus, 0) << released.output;
  const nlohmann::json after = nlohmann::json::parse(released.output);
  EXPECT_EQ(after["pipeline"], "strict-combined");
  EXPECT_EQ(after["support"]["reason_code"], "ocr_pixel_removal");
  EXPECT_TRUE(std::filesystem::exists(out));
  const std::string record = testing::readFile(dir.path() / "out.record.json");
  // Matches the record's raw text, including the space after the colon, so it also depends on the
  // record being written in that layout.
  EXPECT_NE(record.find("\"candidate_source\": \"ink_search\""), std::string::npos) << record;
  if (testing::haveProgram("pdftotext")) {
    // Looks for the account number alone, so a leftover piece of the line that contains it fails
    // as well.
    EXPECT_EQ(testing::runCommand("pdftotext " + testing::shellQuoted(out.string()) + " -")
                  .output.find("4711"),
              std::string::npos);
  }

  // A second --candidate finds a released record, not a blocked one: nothing is touched.
  const testing::CommandResult again = testing::runCommand(command + " --candidate " + candidate);
  EXPECT_EQ(again.exitStatus, 2) << again.output;
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Arguments the run could never honour are refused before anything is written: exit 2, the
// argument named on stderr, and no file anywhere (the folder of OUT and the working folder).
TEST_F(ExportCommandTest, ArgumentsThatCannotBeHonouredWriteNothing) {
  const std::filesystem::path in = dir.write("in.pdf", testing::textDocument({"Falcon report"}));
  // An empty working folder of its own, so that a file written under a relative name, as could
  // happen with an empty OUT, shows up.
  const std::filesystem::path work = dir.path() / "work";
  std::filesystem::create_directory(work);
  struct Case {
    std::string name;
    std::string args;       // after IN
    std::string mentioned;  // in the error text
  };
  // The doubled backslashes leave the escapes for bash to turn into bytes. The bytes FF and FE
  // occur nowhere in valid UTF-8.
  const std::string badUtf8 = "$'\\xff\\xfe'";
  // The arguments go to the shell unquoted as a whole, and adjacent quoted pieces join into one
  // word: the folder, the slash and the bad bytes form a single path. The combining case is U+0301
  // and U+0308 with no base letter.
  const std::vector<Case> cases{
      {"empty OUT", "'' --term 0:Falcon", "OUT"},
      {"OUT a folder name", quoted(dir.path()) + "/ --term 0:Falcon", "OUT"},
      {"OUT not UTF-8", quoted(dir.path()) + "/" + badUtf8 + ".pdf --term 0:Falcon", "UTF-8"},
      {"term page beyond the last", quoted(out) + " --term 3:Falcon", "--term 3:Falcon"},
      {"term not UTF-8", quoted(out) + " --term 0:" + badUtf8, "UTF-8"},
      {"white space only", quoted(out) + " --term '0:   '", "white space"},
      {"control characters only", quoted(out) + " --term 0:$'\\t\\x01'", "control"},
      {"combining marks only", quoted(out) + " --term 0:$'\\xcc\\x81\\xcc\\x88'", "combining"},
  };
  for (const Case& c : cases) {
    // exportRun is not used here because its stderr.txt would land in the folder whose files are
    // counted below. The messages are merged into the output instead.
    const std::string command = "cd " + quoted(work) + " && " +
                                testing::shellQuoted(testing::velkanoDevPath().string()) +
                                " export " + quoted(in) + " " + c.args + " 2>&1";
    // bash for the $'...' words.
    const testing::CommandResult run =
        testing::runCommand("bash -c " + testing::shellQuoted(command));
    EXPECT_EQ(run.exitStatus, 2) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.mentioned), std::string::npos) << c.name << ": " << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(work)) << c.name;
    std::size_t files = 0;
    // Looks at the top level only and counts regular files, so the work folder does not add to the
    // sum. Nothing is cleaned up between cases, so a stray file would fail the later ones too.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1u) << c.name << ": only IN";
  }
}

}  // namespace
}  // namespace velkano
