/*
 * Runs RegionPipeline on small generated PDFs and compares the returned result, the verification
 * record on disk and the files left in the folder. RunFolder supplies the input, output and record
 * locations of a run, and PipelineEngines holds its steps as replaceable functions. Tests force a
 * path by swapping a step for a lambda that throws, counts its calls or copies a prepared PDF,
 * often wrapping the standard step. A table drives one parameterized test over the endings that
 * leave a record. Separate tests cover runs that throw, locations taken before or during a run,
 * and the helpers that build Strict requests and diagnostics.
 */
#include "pipeline/region_pipeline.h"
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/preflight.h"
#include "model/notification_catalog.h"
#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/pipeline_error.h"
#include "pipeline/region_pipeline_fixtures.h"
#include "raster/strict_redactor.h"
#include "region/region_redactor.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::insideRegion;
using testing::RegionDocument;
using testing::RunFolder;
using testing::TempDir;

// Overwriting is allowed because copy_file otherwise reports an error when the target exists; the
// fake steps thus work whether or not something is already at the output path they are given.
void copyOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// A pass that writes a prepared file instead of redacting.
PipelineEngines::RegionPass passWriting(std::filesystem::path file) {
  // The path is captured by value because the lambda is stored in the engines and called long
  // after this function's parameter is gone.
  return [file](const std::filesystem::path&, const std::filesystem::path& output,
                const std::vector<RegionSelection>&, TextRedactionStyle, BarTone, ImageFillColor,
                bool) {
    copyOver(file, output);
    RegionRedactionResult result;
    // The result reports a two-page document with removed glyphs and sets neither requiresStrict
    // nor a warning. The table rows that use this pass therefore reach Strict through the checks
    // on the written file, not through anything the pass says about itself.
    result.pageCount = 2;
    result.removedGlyphs = 7;
    return result;
  };
}

// A rasterizer that writes a prepared file instead of rasterizing.
PipelineEngines::StrictRegions rasterizerWriting(std::filesystem::path file) {
  // The returned result is empty, so when a run using this rasterizer is refused, the reason comes
  // from the checks on the copied file.
  return [file](const std::filesystem::path&, const std::filesystem::path& output,
                const std::vector<RegionSelection>&, TextRedactionStyle, BarTone, bool, double) {
    copyOver(file, output);
    return RedactionResult{};
  };
}

// A record without diagnostics and a record without this key both give "<absent>", which keeps
// them apart from a key that holds an empty string. The table uses the same marker for expected
// values.
std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics || record.diagnostics->count(key) == 0) {
    return "<absent>";
  }
  return record.diagnostics->at(key);
}

// Codes keep the order of the record and its repeats, so a test can compare the whole list and
// notice a code that was added twice.
std::vector<std::string> noticeCodes(const VerificationRecord& record) {
  std::vector<std::string> codes;
  for (const NotificationEvent& notice : record.notifications) {
    codes.push_back(notice.code);
  }
  return codes;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// --- Every ending of the run and every Strict request ------------------------------------

struct EndingCase {
  // Also becomes the last part of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  std::string name;
  // What RunFolder builds as the input PDF; rows that need a damaged or altered output build a
  // second RegionDocument in the engines hook.
  RegionDocument document;
  // Adjusts the engines of the run; may write variants into the folder.
  std::function<void(RunFolder&, PipelineEngines&)> engines;
  // Expected record.
  std::string pipeline;      // diagnostics "pipeline"
  std::string strictReason;  // diagnostics "strict_reason", "<absent>" when none
  // Goes in step with outcome in this table: precision with pass, strictOnly with strict, refuse
  // with refuse.
  SupportMode supportMode;
  std::string supportReason;
  std::string supportDetail;  // "" when not checked; "prefix:<text>" for a beginning
  std::string notice;         // a notice code the record holds, "" when none
  Outcome outcome;
  // Covers three things that must agree: the file at the output location, the outputURL of the
  // result and the output entry of the record.
  bool released;
  // True only for rows whose rasterized output is released. A Strict step that ran and failed
  // still leaves it false.
  bool usedStrict;
};

// In rows that end in Strict, strict_reason equals the support reason code. In refused rows it is
// absent and the pipeline diagnostic reads "preflight", even when the Strict step was tried. A new
// row has to follow the same pairing or explain why it differs.
std::vector<EndingCase> endingCases() {
  const auto none = [](RunFolder&, PipelineEngines&) {};
  RegionDocument paragraph;
  RegionDocument shape;
  // With shape or ccitt set, the standard Precision pass itself leads to Strict, so the two rows
  // that use these documents with the "none" hook need no replaced engine.
  shape.shape = true;
  RegionDocument ccitt;
  ccitt.ccitt = true;
  return {
      {"PrecisionSuccess", paragraph, none, "precision-region", "<absent>", SupportMode::precision,
       "ok", "", "", Outcome::pass, true, false},
      {"DrawnShapeIsRasterized", shape, none, "strict-region-raster", "vector_content",
       SupportMode::strictOnly, "vector_content",
       "A selected region covers vector drawing (a path, shading or pattern) that Precision "
       "cannot remove.",
       "strict_vector_content", Outcome::strict, true, true},
      {"CcittImageIsRasterized", ccitt, none, "strict-region-raster", "image_region",
       SupportMode::strictOnly, "image_region",
       "A selected image region could not be redacted safely at pixel level.",
       "strict_region_rasterized", Outcome::strict, true, true},
      {"UnreliableFontIsRasterized", paragraph,
       [](RunFolder&, PipelineEngines& engines) {
         // This pass writes no output at all. The run has to act on requiresStrict alone, and the
         // warning decides the recorded reason: "unreliable_font_requires_strict" ends up as
         // "unreliable_font".
         engines.regionPass = [](auto&&...) {
           RegionRedactionResult result;
           result.requiresStrict = true;
           result.warnings = {"unreliable_font_requires_strict"};
           return result;
         };
       },
       "strict-region-raster", "unreliable_font", SupportMode::strictOnly, "unreliable_font",
       "A selected region uses a font Precision cannot safely verify.", "strict_unsupported_font",
       Outcome::strict, true, true},
      {"FontThatCannotBeRebuiltIsRasterized", paragraph,
       [](RunFolder&, PipelineEngines& engines) {
         // Same flag as the row above with another warning, which must give its own reason, detail
         // and notice rather than a shared one.
         engines.regionPass = [](auto&&...) {
           RegionRedactionResult result;
           result.requiresStrict = true;
           result.warnings = {"font_subset_rebuild_requires_strict"};
           return result;
         };
       },
       "strict-region-raster", "font_subset_rebuild", SupportMode::strictOnly,
       "font_subset_rebuild",
       "A font that lost glyphs could not be rebuilt: its program is damaged or of a kind "
       "Precision does not subset.",
       "strict_font_rebuild", Outcome::strict, true, true},
      {"TextLeftInTheRegionIsRasterized", paragraph,
       [](RunFolder& folder, PipelineEngines& engines) {
         // Copying the input back unchanged leaves the words inside the region, so the region
         // check on the Precision output is what fails.
         engines.regionPass = passWriting(folder.in);
       },
       "strict-region-raster", "region_residual", SupportMode::strictOnly, "region_residual",
       "Precision output still has text in a selected region.", "strict_region_rasterized",
       Outcome::strict, true, true},
      {"ChangedGeometryIsRasterized", paragraph,
       [](RunFolder& folder, PipelineEngines& engines) {
         // The words inside the region are left out so that the region check passes. Only the
         // different first media box remains to be noticed, which proves the geometry comparison
         // by itself.
         RegionDocument changed;
         changed.insideWords = false;
         changed.firstMediaBox = "[0 0 612 800]";
         engines.regionPass = passWriting(folder.variant("changed.pdf", changed));
       },
       "strict-region-raster", "geometry_changed", SupportMode::strictOnly, "geometry_changed",
       "Precision output changed page boxes or rotation.", "strict_output_changed", Outcome::strict,
       true, true},
      {"ChangedUnmarkedPageIsRasterized", paragraph,
       [](RunFolder& folder, PipelineEngines& engines) {
         // The default region lies on page 0, so the second page is unmarked and its text must
         // come through unchanged. The first page is already without the inside words and gives no
         // other reason to fail.
         RegionDocument changed;
         changed.insideWords = false;
         changed.secondPageText = "Second page changed";
         engines.regionPass = passWriting(folder.variant("changed.pdf", changed));
       },
       "strict-region-raster", "unmarked_pages_changed", SupportMode::strictOnly,
       "unmarked_pages_changed", "Precision output changed the text of a page outside the marks.",
       "strict_output_changed", Outcome::strict, true, true},
      {"TextBesideTheRegionLostIsRasterized", paragraph,
       [](RunFolder& folder, PipelineEngines& engines) {
         // Drops text beside the region on the marked page. The unmarked page stays equal, so
         // comparing whole unmarked pages cannot catch this; the text around the marks has to be
         // compared as well.
         RegionDocument lost;
         lost.insideWords = false;
         lost.rightSide = false;
         engines.regionPass = passWriting(folder.variant("lost.pdf", lost));
       },
       "strict-region-raster", "text_outside_marks_lost", SupportMode::strictOnly,
       "text_outside_marks_lost", "Precision output lost text outside the marks on a marked page.",
       "strict_output_changed", Outcome::strict, true, true},
      {"GrownOutputIsRasterized", paragraph,
       [](RunFolder& folder, PipelineEngines& engines) {
         // The content is a correct redaction apart from 100,000 of padding, so only the size
         // comparison can object. The expected detail is a prefix because the exact delta depends
         // on the size of the generated files.
         RegionDocument grown;
         grown.insideWords = false;
         grown.padding = 100'000;
         engines.regionPass = passWriting(folder.variant("grown.pdf", grown));
       },
       "strict-region-raster", "size_limit", SupportMode::strictOnly, "size_limit",
       "prefix:size delta +", "strict_size_limit", Outcome::strict, true, true},
      {"ThrowingPassIsRasterized", paragraph,
       [](RunFolder&, PipelineEngines& engines) {
         // The exception must not leave the run: its message is appended to "Region Precision
         // failed: " and the Strict step takes over.
         engines.regionPass = [](auto&&...) -> RegionRedactionResult {
           throw std::runtime_error("the pass broke");
         };
       },
       "strict-region-raster", "region_precision_failed", SupportMode::strictOnly,
       "region_precision_failed", "Region Precision failed: the pass broke",
       "strict_region_rasterized", Outcome::strict, true, true},
      {"ThrowingRasterizerFails", ccitt,
       [](RunFolder&, PipelineEngines& engines) {
         // The CCITT document brings the run to Strict through the standard pass. Nothing comes
         // after Strict, so its exception turns into a refused record instead of another attempt.
         engines.strictRegions = [](auto&&...) -> RedactionResult {
           throw std::runtime_error("no canvas");
         };
       },
       "preflight", "<absent>", SupportMode::refuse, "strict_failed",
       "Strict processing failed: no canvas", "strict_failed", Outcome::refuse, false, false},
      {"RasterizerLeavingTextFails", ccitt,
       [](RunFolder& folder, PipelineEngines& engines) {
         // The Strict output is checked like the Precision output: a rasterizer that returns
         // normally but leaves the text in place is refused.
         engines.strictRegions = rasterizerWriting(folder.in);
       },
       "preflight", "<absent>", SupportMode::refuse, "strict_failed",
       "Strict output still has text in a selected region.", "strict_failed", Outcome::refuse,
       false, false},
      {"RasterizerChangingAnotherPageFails", ccitt,
       [](RunFolder& folder, PipelineEngines& engines) {
         // The region is clean here, so the refusal can only come from the changed second page.
         RegionDocument changed;
         changed.insideWords = false;
         changed.secondPageText = "Second page changed";
         engines.strictRegions = rasterizerWriting(folder.variant("changed.pdf", changed));
       },
       "preflight", "<absent>", SupportMode::refuse, "strict_failed",
       "Strict output changed pages outside the marks.", "strict_failed", Outcome::refuse, false,
       false},
      // A verifier that cannot load any output proves neither pass.
      {"UnloadableOutputFails", paragraph,
       [](RunFolder&, PipelineEngines& engines) {
         // A default result counts as a failed check for both outputs: first Precision falls back
         // to Strict, then Strict is refused. The expected notice is the one raised on the way
         // into Strict, which shows that it stays in the refused record.
         engines.regionCheck = [](auto&&...) { return RegionVerificationResult{}; };
       },
       "preflight", "<absent>", SupportMode::refuse, "strict_failed",
       "Strict output still has text in a selected region.", "strict_region_rasterized",
       Outcome::refuse, false, false},
      {"UnusablePdfiumRefuses", paragraph,
       [](RunFolder&, PipelineEngines& engines) {
         // A non-empty string reports that the library cannot be used. The run must refuse before
         // any redaction, because no output could be verified afterwards; the replaced pass fails
         // the test if it is called.
         engines.libraryError = [] { return std::string("libpdfium.so: cannot open"); };
         engines.regionPass = [](auto&&...) -> RegionRedactionResult {
           ADD_FAILURE() << "the pass ran without a verifier";
           return {};
         };
       },
       "preflight", "<absent>", SupportMode::refuse, "verifier_unavailable",
       "libpdfium.so: cannot open", "", Outcome::refuse, false, false},
  };
}

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class RegionPipelineEndings : public ::testing::TestWithParam<EndingCase> {};

// Every row uses the same region, styles and flags, so rows differ only in their document and
// engines. The keep flag and the permission to replace a record are both false.
TEST_P(RegionPipelineEndings, LeaveTheirRecordAndOutput) {
  const EndingCase& c = GetParam();
  RunFolder folder(c.document);
  PipelineEngines engines = PipelineEngines::standard();
  // Must come after the folder exists, since hooks read its input or write variants into it, and
  // before the run, which takes the engines as they are.
  c.engines(folder, engines);

  RegionPipelineResult result =
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);

  // The record is read back from disk and compared with the returned one, so the later checks on
  // it hold for both.
  std::optional<VerificationRecord> record = folder.record();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, result.record);
  EXPECT_EQ(result.recordURL, folder.recordFile);
  EXPECT_EQ(diagnostic(*record, "pipeline"), c.pipeline);
  EXPECT_EQ(diagnostic(*record, "strict_reason"), c.strictReason);
  EXPECT_EQ(record->support.mode, c.supportMode);
  EXPECT_EQ(record->support.reason_code, c.supportReason);
  // Calling rfind with position 0 tests only the beginning of the string. The marker "prefix:" has
  // 7 characters, so "prefix:size delta +" is cut to "size delta +", and the recorded detail must
  // begin with that. A record without a detail is treated as empty and fails the comparison.
  if (c.supportDetail.rfind("prefix:", 0) == 0) {
    EXPECT_EQ(record->support.reason_detail.value_or("").rfind(c.supportDetail.substr(7), 0), 0u)
        << record->support.reason_detail.value_or("");
  } else if (!c.supportDetail.empty()) {
    EXPECT_EQ(record->support.reason_detail, c.supportDetail);
  }
  if (!c.notice.empty()) {
    EXPECT_TRUE(contains(noticeCodes(*record), c.notice))
        << ::testing::PrintToString(noticeCodes(*record));
  }
  EXPECT_EQ(record->outcome, c.outcome);
  EXPECT_EQ(result.usedStrict, c.usedStrict);
  // Checked for refused rows too: a refusal must leave no file at the output location and name
  // none in the result or the record.
  EXPECT_EQ(std::filesystem::exists(folder.out), c.released);
  EXPECT_EQ(result.outputURL.has_value(), c.released);
  EXPECT_EQ(record->output.has_value(), c.released);
  if (c.released) {
    EXPECT_EQ(*result.outputURL, folder.out);
    const std::vector<std::string> texts = PDFiumVerifier::pageTexts(folder.out);
    // Asserted, not just expected, because the lines below index both pages.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].find("Inside"), std::string::npos) << texts[0];
    // A rasterized page has no text left at all.
    EXPECT_EQ(texts[0].find("Below the region") != std::string::npos, !c.usedStrict) << texts[0];
    EXPECT_EQ(texts[1], "Second page stays");
    EXPECT_EQ(diagnostic(*record, "selected_pages"), "0");
    EXPECT_EQ(diagnostic(*record, "region_check"), "chars_in_selection=0");
    // The key appears only after rasterizing, where the whole page became an image and the chosen
    // fill was not applied as such.
    EXPECT_EQ(diagnostic(*record, "image_fill_effective"),
              c.usedStrict ? "erased_by_strict_raster" : "<absent>");
  }
}

// The generator uses the row name, so a single row can be picked with a filter such as
// Table/RegionPipelineEndings.LeaveTheirRecordAndOutput/PrecisionSuccess.
INSTANTIATE_TEST_SUITE_P(Table,
                         RegionPipelineEndings,
                         ::testing::ValuesIn(endingCases()),
                         [](const auto& info) { return info.param.name; });

// --- Endings that leave no record ----------------------------------------------------------

TEST(RegionPipeline, UnusableSelectionsLeaveNothing) {
  RunFolder folder{RegionDocument{}};
  // The rectangle is 0.0002 wide and has no height. The assertion after it makes sure the test
  // really exercises an unusable selection, even if the limit for that changes.
  RegionSelection tooSmall =
      RegionSelection::rectangle(0, Point{0.1, 0.1}, Point{0.1002, 0.1}, std::nullopt, true, false);
  ASSERT_TRUE(tooSmall.isUnusable());
  // Bad selections are the caller's error, so they come back as an exception and not as a refused
  // record.
  EXPECT_THROW(RegionPipeline::run(folder.in, folder.out, {tooSmall}, TextRedactionStyle::remove,
                                   BarTone::black, ImageFillColor::black, false),
               RegionRedactorError);
  EXPECT_FALSE(std::filesystem::exists(folder.out));
  EXPECT_FALSE(std::filesystem::exists(folder.recordFile));
}

// Regions only beyond the last page would release the input unchanged.
TEST(RegionPipeline, SelectionsBeyondTheLastPageLeaveNothing) {
  RunFolder folder{RegionDocument{}};
  try {
    // The document has pages 0 and 1, so 2 is the first index past the end and 7 lies well beyond
    // it. No selected page is left, and the run must stop before it writes anything.
    RegionPipeline::run(folder.in, folder.out, {insideRegion(2), insideRegion(7)},
                        TextRedactionStyle::remove, BarTone::black, ImageFillColor::black, false);
    ADD_FAILURE() << "no error";
  } catch (const RedactionError& error) {
    EXPECT_STREQ(error.what(), "No pages were selected for redaction.");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.out));
  EXPECT_FALSE(std::filesystem::exists(folder.recordFile));
}

TEST(RegionPipeline, TakenOutputOrRecordIsLeftAlone) {
  // Either location alone is enough to stop the run, so each is taken in turn while the other
  // stays free.
  for (bool recordTaken : {false, true}) {
    RunFolder folder{RegionDocument{}};
    const std::filesystem::path taken = recordTaken ? folder.recordFile : folder.out;
    testing::writeFile(taken, "someone else's file");
    try {
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false);
      ADD_FAILURE() << "no error";
    } catch (const PipelineError& error) {
      // The error must name the location that was actually taken, both as a path and in its text.
      EXPECT_EQ(error.location(), taken);
      EXPECT_NE(std::string(error.what()).find(taken.string()), std::string::npos);
    }
    EXPECT_EQ(testing::readFile(taken), "someone else's file");
    // The free location must stay empty too; a run that cannot have both locations places nothing
    // in either.
    EXPECT_EQ(std::filesystem::exists(recordTaken ? folder.out : folder.recordFile), false);
  }
}

TEST(RegionPipeline, ADanglingLinkTakesTheOutput) {
  RunFolder folder{RegionDocument{}};
  // std::filesystem::exists follows links and answers false for a dangling one. A check built on
  // it alone would take the location for free, and writing through the link would create the file
  // it points to.
  std::filesystem::create_symlink(folder.dir.path() / "elsewhere.pdf", folder.out);
  EXPECT_THROW(
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false),
      PipelineError);
  EXPECT_FALSE(std::filesystem::exists(folder.dir.path() / "elsewhere.pdf"));
}

TEST(RegionPipeline, ReplaceRecordReplacesOnlyTheRecord) {
  RunFolder folder{RegionDocument{}};
  testing::writeFile(folder.recordFile, "{\"blocked\": true}");
  // The last argument permits replacing an existing record. With false, the same leftover record
  // would end the run with a PipelineError, as TakenOutputOrRecordIsLeftAlone expects.
  RegionPipelineResult result =
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, true);
  ASSERT_TRUE(folder.record().has_value());
  EXPECT_EQ(*folder.record(), result.record);
  EXPECT_TRUE(result.outputURL.has_value());
}

// --- Refusals --------------------------------------------------------------------------------

TEST(RegionPipeline, PasswordLockedInputIsRefusedWithoutOutput) {
  if (!testing::haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  RunFolder folder{RegionDocument{}};
  const std::filesystem::path locked = folder.dir.path() / "locked.pdf";
  // Setting a user password matters here: a PDF with only an owner password opens without asking
  // for one and would not count as locked. The command is asserted because everything below needs
  // the encrypted file.
  ASSERT_EQ(testing::runCommand("qpdf --encrypt open-me owner 256 -- " +
                                testing::shellQuoted(folder.in.string()) + " " +
                                testing::shellQuoted(locked.string()))
                .exitStatus,
            0);
  // The input is still searched for characters inside the selections; nothing else runs.
  PipelineEngines engines = PipelineEngines::standard();
  int searches = 0;
  // The wrapper counts calls and hands on to the real search, so the run behaves as it would
  // without it.
  engines.survivingCharacters = [&](const std::filesystem::path& file,
                                    const std::vector<RegionSelection>& selections) {
    ++searches;
    return RegionVerification::survivingCharacters(file, selections);
  };
  engines.regionPass = [](auto&&...) -> RegionRedactionResult {
    ADD_FAILURE() << "the pass ran on a refused input";
    return {};
  };
  RegionPipelineResult result =
      RegionPipeline::run(locked, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
  EXPECT_EQ(searches, 1);
  std::optional<VerificationRecord> record = folder.record();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->outcome, Outcome::refuse);
  EXPECT_EQ(record->support.reason_code, "user_password");
  EXPECT_EQ(diagnostic(*record, "pipeline"), "preflight");
  EXPECT_FALSE(result.outputURL.has_value());
  EXPECT_FALSE(std::filesystem::exists(folder.out));
}

// --- The files a failed run leaves -----------------------------------------------------------

// The pass fails after another program put a file at the output location; the Strict step
// fails too. The other program's file stays.
TEST(RegionPipeline, StrictFailureRemovesOnlyItsOwnOutput) {
  RunFolder folder{RegionDocument{}};
  PipelineEngines engines = PipelineEngines::standard();
  // The location is free when the run starts. The lambda writes to folder.out directly, not to the
  // path it was handed, and so plays the part of the other program before it throws.
  engines.regionPass = [&](auto&&...) -> RegionRedactionResult {
    testing::writeFile(folder.out, "another program's file");
    throw std::runtime_error("interrupted");
  };
  engines.strictRegions = [](auto&&...) -> RedactionResult {
    throw std::runtime_error("no canvas");
  };
  RegionPipelineResult result =
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
  EXPECT_FALSE(result.outputURL.has_value());
  EXPECT_EQ(result.record.support.reason_code, "strict_failed");
  // The content is compared because a file that merely exists could also be one the run wrote over
  // it.
  EXPECT_EQ(testing::readFile(folder.out), "another program's file");
}

// The Precision output the run wrote itself goes when the Strict step after it fails.
TEST(RegionPipeline, StrictFailureRemovesThePrecisionOutput) {
  RunFolder folder{RegionDocument{}};
  PipelineEngines engines = PipelineEngines::standard();
  engines.regionPass = passWriting(folder.in);  // text left in the region
  engines.strictRegions = [](auto&&...) -> RedactionResult {
    throw std::runtime_error("no canvas");
  };
  RegionPipelineResult result =
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
  // The detail names the Strict failure, not the leftover text that led to Strict: the last
  // failure decides the record.
  EXPECT_EQ(result.record.support.reason_detail, "Strict processing failed: no canvas");
  EXPECT_FALSE(std::filesystem::exists(folder.out));
}

// The success record cannot be written (its file fails to sync): the Strict step takes
// over, whose own record is then written.
TEST(RegionPipeline, UnwritableSuccessRecordLeadsToStrict) {
  RunFolder folder{RegionDocument{}};
  PipelineEngines engines = PipelineEngines::standard();
  // A second, untouched set of engines is needed because the lambdas below call the real steps;
  // calling engines.regionPass from within its own replacement would recurse without end.
  const PipelineEngines standard = PipelineEngines::standard();
  engines.regionPass = [&](auto&&... args) {
    RegionRedactionResult result = standard.regionPass(args...);
    // Set only after the real pass has returned, so the pass writes its output normally and the
    // failing close comes later.
    TempFile::failClosesForTesting(true);
    return result;
  };
  engines.strictRegions = [&](auto&&... args) {
    // Cleared before the real rasterizer runs, so its output and the Strict record can be written.
    TempFile::failClosesForTesting(false);
    return standard.strictRegions(args...);
  };
  RegionPipelineResult result =
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
  // The switch is static and would carry over into later tests, so it is cleared here as well, in
  // case the Strict step never ran.
  TempFile::failClosesForTesting(false);
  EXPECT_TRUE(result.usedStrict);
  EXPECT_EQ(diagnostic(result.record, "strict_reason"), "region_precision_failed");
  EXPECT_EQ(result.record.support.reason_detail->rfind("Region Precision failed: ", 0), 0u);
  EXPECT_EQ(folder.record(), result.record);
  EXPECT_TRUE(folder.leftovers().empty()) << ::testing::PrintToString(folder.leftovers());
}

// A file another program puts at the output or the record location while the run works
// ends the run when it would release its files: nothing of the run is placed, nothing is
// replaced, and no Strict step or refused record follows.
TEST(RegionPipeline, ALocationTakenDuringTheRunEndsIt) {
  for (const bool recordTaken : {false, true}) {
    RunFolder folder{RegionDocument{}};
    const std::filesystem::path taken = recordTaken ? folder.recordFile : folder.out;
    PipelineEngines engines = PipelineEngines::standard();
    const PipelineEngines standard = PipelineEngines::standard();
    engines.regionPass = [&](auto&&... args) {
      RegionRedactionResult result = standard.regionPass(args...);
      // Written after the real pass succeeded, so the location was free at the start and is taken
      // only by the time of release. A check at the start of the run cannot notice this.
      testing::writeFile(taken, "someone else's");
      return result;
    };
    // Other failures around the Precision pass lead to Strict. This one must not, because a
    // rasterized output would meet the same taken location.
    engines.strictRegions = [](auto&&...) -> RedactionResult {
      ADD_FAILURE() << "the Strict step ran";
      return {};
    };
    try {
      RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
      ADD_FAILURE() << "no error";
    } catch (const PipelineError& error) {
      EXPECT_EQ(error.location(), taken);
    }
    EXPECT_EQ(testing::readFile(taken), "someone else's");
    // Output and record are released together or not at all: with the record location taken, the
    // output must not appear although its own location was free.
    EXPECT_FALSE(std::filesystem::exists(recordTaken ? folder.out : folder.recordFile));
    EXPECT_TRUE(folder.leftovers().empty()) << ::testing::PrintToString(folder.leftovers());
  }
}

// When not even the refused record can be written, the error leaves the run and no output
// stays behind.
TEST(RegionPipeline, UnwritableRefusedRecordLeavesTheRun) {
  RunFolder folder{RegionDocument{}};
  PipelineEngines engines = PipelineEngines::standard();
  // The leftover text sends the run to Strict, whose replacement takes the record location and
  // then throws. The run then owes a refused record that it has nowhere to put.
  engines.regionPass = passWriting(folder.in);
  engines.strictRegions = [&](auto&&...) -> RedactionResult {
    testing::writeFile(folder.recordFile, "taken");
    throw std::runtime_error("no canvas");
  };
  EXPECT_ANY_THROW(RegionPipeline::run(folder.in, folder.out, {insideRegion()},
                                       TextRedactionStyle::remove, BarTone::black,
                                       ImageFillColor::black, false, false, engines));
  EXPECT_FALSE(std::filesystem::exists(folder.out));
  EXPECT_EQ(testing::readFile(folder.recordFile), "taken");
}

// --- What the steps hand on ------------------------------------------------------------------

TEST(RegionPipeline, StrictStepGetsTheKeepFlagAndTheSelectedPages) {
  for (bool keep : {false, true}) {
    RegionDocument document;
    document.ccitt = true;
    RunFolder folder(document);
    PipelineEngines engines = PipelineEngines::standard();
    const PipelineEngines standard = PipelineEngines::standard();
    // Starts empty so that a Strict step that was never called matches neither value of keep.
    std::optional<bool> keptFlag;
    double dpi = 0;
    engines.strictRegions = [&](const std::filesystem::path& in, const std::filesystem::path& out,
                                const std::vector<RegionSelection>& selections,
                                TextRedactionStyle style, BarTone tone, bool keepFlag,
                                double resolution) {
      keptFlag = keepFlag;
      dpi = resolution;
      return standard.strictRegions(in, out, selections, style, tone, keepFlag, resolution);
    };
    RegionPipelineResult result =
        RegionPipeline::run(folder.in, folder.out, {insideRegion()}, TextRedactionStyle::remove,
                            BarTone::black, ImageFillColor::black, keep, false, engines);
    ASSERT_TRUE(result.usedStrict);
    EXPECT_EQ(keptFlag, keep);
    // The resolution is not an argument of the run; the pipeline itself passes 200 to the
    // rasterizer.
    EXPECT_EQ(dpi, 200);
    EXPECT_EQ(diagnostic(result.record, "keep_containers"), keep ? "true" : "false");
    EXPECT_EQ(diagnostic(result.record, "container_leaks"), "0");
    // The annotation on the other page goes unless kept.
    EXPECT_EQ(testing::readFile(folder.out).find("/Annots") != std::string::npos, keep);
  }
}

// A notice the preflight already raised is not raised again by the Strict step, nor a
// "strict_failed" notice by its failure.
TEST(RegionPipeline, StrictStepAddsEachNoticeOnce) {
  for (bool fails : {false, true}) {
    RegionDocument document;
    document.ccitt = true;
    RunFolder folder(document);
    // The test calls rasterizeAndVerify directly, so it has to fill in what a full run would have
    // prepared: claimed files, selections, their pages and a preflight report for the same pages.
    RegionPipeline::RunValues run;
    run.input = folder.in;
    run.files = RunFiles::claim(folder.out, false);
    run.selections = {insideRegion()};
    run.selectedPages = {0};
    run.report = Preflight::run(folder.in, run.selectedPages, {});
    // Both codes are planted beforehand, and the detail "raised before" marks them, so a replaced
    // notice can be told from one that was kept.
    run.report.notifications.push_back(
        NotificationCatalog::event("strict_region_rasterized", std::string("raised before")));
    run.report.notifications.push_back(
        NotificationCatalog::event("strict_failed", std::string("raised before")));
    RegionRedactionResult pass;
    pass.imageOverlapPages = {0};
    PipelineEngines engines = PipelineEngines::standard();
    if (fails) {
      engines.strictRegions = rasterizerWriting(folder.in);
    }
    RegionPipelineResult result =
        RegionPipeline::rasterizeAndVerify({run, RegionPipeline::passRequest(run, pass)}, engines);
    EXPECT_EQ(result.outputURL.has_value(), !fails);
    // The whole list is compared, which catches a repeated code as well as a changed order. The
    // planted "strict_failed" is there in the successful round too, since the step does not remove
    // earlier notices.
    EXPECT_EQ(noticeCodes(result.record),
              (std::vector<std::string>{"strict_region_rasterized", "strict_failed"}));
    EXPECT_EQ(result.record.notifications[0].detail, "raised before");
  }
}

TEST(RegionPipeline, StrictDiagnosticsKeepTheRequestsAndSetTheirOwn) {
  RegionPipeline::RunValues run;
  run.selectedPages = {0, 2};
  run.textStyle = TextRedactionStyle::outlinedBlank;
  // The request brings three entries of its own. "precision_removed_glyphs" is kept, while the
  // "old" values of "pipeline" and "region_check" must be overwritten, since they would otherwise
  // describe the abandoned Precision attempt.
  const RegionPipeline::StrictRequest request{
      "size_limit",
      "strict_size_limit",
      "size delta +50.0% (+100000 bytes)",
      {{"precision_removed_glyphs", "5"}, {"pipeline", "old"}, {"region_check", "old"}}};
  std::map<std::string, std::string> diagnostics = RegionPipeline::strictDiagnostics(run, request);
  EXPECT_EQ(diagnostics,
            (std::map<std::string, std::string>{{"image_fill", "black"},
                                                {"image_fill_effective", "erased_by_strict_raster"},
                                                {"image_style", "solid_fill"},
                                                {"pipeline", "strict-region-raster"},
                                                {"precision_removed_glyphs", "5"},
                                                {"region_check", "chars_in_selection=0"},
                                                {"selected_pages", "0,2"},
                                                {"strict_reason", "size_limit"},
                                                {"text_style", "outlined_blank"}}));
}

TEST(RegionPipeline, SelectedPagesAreDistinctAndAscending) {
  // Pages 3, 1, 3 give {1, 3}: the repeat is dropped and the order no longer depends on how the
  // selections were drawn up.
  EXPECT_EQ(RegionPipeline::selectedPages({insideRegion(3), insideRegion(1), insideRegion(3)}),
            (std::vector<std::int64_t>{1, 3}));
}

TEST(RegionPipeline, SuccessDiagnosticsNameClearedTextLayersOnlyWhenThereAreSome) {
  RegionPipeline::RunValues run;
  run.selectedPages = {1, 3};
  RegionRedactionResult pass;
  pass.removedGlyphs = 12;
  pass.imageUnsupported = {"p1/Im1:unsupported:ccitt", "p3/vector:path"};
  pass.warnings = {"image_region_pixel_redacted", "selection_removed_no_glyphs"};
  std::map<std::string, std::string> diagnostics =
      RegionPipeline::precisionDiagnostics(run, pass, 0);
  // Uses count because operator[] would insert the key and return an empty string, hiding the
  // difference between an absent key and an empty one.
  EXPECT_EQ(diagnostics.count("text_layer_cleared_pages"), 0u);
  EXPECT_EQ(diagnostics["selected_pages"], "1,3");
  EXPECT_EQ(diagnostics["image_unsupported"], "p1/Im1:unsupported:ccitt,p3/vector:path");
  EXPECT_EQ(diagnostics["warnings"], "image_region_pixel_redacted,selection_removed_no_glyphs");
  EXPECT_EQ(diagnostics["removed_glyphs"], "12");
  EXPECT_EQ(diagnostics["image_style"], "solid_fill");
  pass.textLayerClearedPages = {0, 4};
  EXPECT_EQ(RegionPipeline::precisionDiagnostics(run, pass, 0)["text_layer_cleared_pages"], "0,4");
}

TEST(RegionPipeline, RequestsCarryTheirDiagnostics) {
  RegionPipeline::RunValues run;
  run.imageFill = ImageFillColor::darkGray;
  RegionRedactionResult pass;
  pass.removedGlyphs = 3;
  pass.imageRetainedBytes = 4096;
  pass.imageOverlapPages = {0};
  using Keys = std::vector<std::string>;
  // Collects the keys in iteration order, so the expected lists below are alphabetical and a new
  // diagnostic has to be put in at its sorted place.
  const auto keys = [](const RegionPipeline::StrictRequest& request) {
    Keys names;
    for (const auto& [key, value] : request.diagnostics) {
      names.push_back(key);
    }
    return names;
  };
  EXPECT_EQ(keys(RegionPipeline::passRequest(run, pass)),
            (Keys{"expanded_forms", "image_fill", "image_redacted", "image_style",
                  "image_unsupported", "precision_removed_glyphs", "text_style"}));
  EXPECT_EQ(keys(RegionPipeline::residualRequest(run, pass)),
            (Keys{"image_fill", "image_style", "precision_removed_glyphs", "text_style"}));
  // Carries image_retained_bytes, which the other requests leave out, next to the glyph count of
  // the pass.
  EXPECT_EQ(keys(RegionPipeline::sizeLimitRequest(run, pass, "size delta +50.0% (+100000 bytes)")),
            (Keys{"image_fill", "image_retained_bytes", "image_style", "precision_removed_glyphs",
                  "text_style"}));
  // Takes no pass result, because the pass may have thrown before it had one; hence there is no
  // glyph count.
  EXPECT_EQ(keys(RegionPipeline::precisionFailedRequest(run, "x")),
            (Keys{"image_fill", "image_style", "text_style"}));
  EXPECT_EQ(RegionPipeline::sizeLimitRequest(run, pass, "m").diagnostics["image_retained_bytes"],
            "4096");
  EXPECT_EQ(RegionPipeline::passRequest(run, pass).diagnostics["image_fill"], "dark_gray");
}

TEST(RegionPipeline, BarToneIsRecordedOnlyForBars) {
  // The same dark gray tone is passed for every style. Only blackBar may record it; for the others
  // the rule snapshot must hold no tone, so the record does not suggest a bar that was never
  // drawn.
  for (TextRedactionStyle style : {TextRedactionStyle::remove, TextRedactionStyle::blackBar,
                                   TextRedactionStyle::outlinedBlank}) {
    RunFolder folder{RegionDocument{}};
    RegionPipelineResult result =
        RegionPipeline::run(folder.in, folder.out, {insideRegion()}, style, BarTone::darkGray,
                            ImageFillColor::black, false);
    EXPECT_EQ(result.record.rule_snapshot.bar_tone, style == TextRedactionStyle::blackBar
                                                        ? std::optional<std::string>("dark_gray")
                                                        : std::nullopt)
        << rawValue(style);
    EXPECT_EQ(diagnostic(result.record, "text_style"), rawValue(style));
  }
}

// unmarkedPagesPreserved over page texts an engine gives.
TEST(RegionPipeline, UnmarkedPagesPreservedComparesOnlyUnmarkedPages) {
  struct Case {
    // Page texts by page index, as the engine would return them for the input and the output.
    std::vector<std::string> before, after;
    std::vector<std::int64_t> selected;
    // The page count both files must have. It is checked apart from the texts, so two equal lists
    // of the wrong length still fail.
    std::int64_t expected;
    bool preserved;
  };
  // In the first row only page 1 changed, and it is selected, so the pages count as preserved; in
  // the second, unselected page 2 changed. The third loses selected page 1, so only the count of 2
  // can reject it. The fourth has equal texts but 2 pages where 3 are expected. The last two have
  // no texts at all: that matches an expected count of 0, even with page 0 selected, but not a
  // count of 1.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, {"a", "", "c"}, {1}, 3, true},
      {{"a", "b", "c"}, {"a", "b", "x"}, {1}, 3, false},
      {{"a", "b"}, {"a"}, {1}, 2, false},
      {{"a", "b"}, {"a", "b"}, {}, 3, false},
      {{}, {}, {0}, 0, true},
      {{}, {}, {0}, 1, false},
  };
  for (const Case& c : cases) {
    PipelineEngines engines = PipelineEngines::standard();
    // Answers by path alone, so neither name has to exist on disk. Any path other than "in.pdf"
    // gets the output's texts.
    engines.pageTexts = [&](const std::filesystem::path& file) {
      return file == "in.pdf" ? c.before : c.after;
    };
    EXPECT_EQ(RegionPipeline::unmarkedPagesPreserved("in.pdf", "out.pdf", c.selected, c.expected,
                                                     engines),
              c.preserved)
        << ::testing::PrintToString(c.after);
  }
}

}  // namespace
}  // namespace velkano
