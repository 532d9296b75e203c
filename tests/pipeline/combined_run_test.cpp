// The combined export run end to end on small built documents, with single engines replaced
// where no document takes a path: every branch, fallback row and ending.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/pipeline_error.h"
#include "pipeline/region_pipeline_fixtures.h"
#include "raster/pixel_guard.h"
#include "support/damaged_files.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::insideRegion;
using testing::RegionDocument;
using testing::RunFolder;
using testing::TempDir;

// The term the table's cases redact, on the first page of the built document. The second page has
// no marks and must keep its text.
const TermHits::TermMap kInside{{0, {"Inside"}}};

// A plain copy_file fails when the target exists, and the engines' output path may already hold a
// file.
void copyOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Replaces the Precision engine with one that delivers a ready-made file whatever it is given. The
// result does not ask for Strict, so the run goes on to verify that file and must find its defect
// by itself. The path is captured by value because the function outlives this call.
PipelineEngines::CombinedPass passWriting(std::filesystem::path file) {
  return [file](const std::filesystem::path&, const std::filesystem::path& output,
                const TermHits::TermMap&, const std::vector<RegionSelection>&, TextRedactionStyle,
                BarTone, ImageFillColor, bool) {
    copyOver(file, output);
    CombinedRedactionResult result;
    result.removedGlyphs = 6;
    return result;
  };
}

// An engine that gives up on Precision without writing an output. The run then has only the image
// pages and the warnings to choose its reason from, and the table varies exactly those two.
PipelineEngines::CombinedPass passRequiringStrict(std::set<std::int64_t> imagePages,
                                                  std::vector<std::string> warnings) {
  return [=](auto&&...) {
    CombinedRedactionResult result;
    result.requiresStrict = true;
    result.imageOverlapPages = imagePages;
    result.warnings = warnings;
    result.documentWrites = 9;
    return result;
  };
}

// The Strict counterpart: the file is passed off as the rasterized output, which lets a case hand
// over one that Strict's own verification must refuse.
PipelineEngines::StrictCombined rasterizerWriting(std::filesystem::path file) {
  return [file](const std::filesystem::path&, const std::filesystem::path& output, auto&&...) {
    copyOver(file, output);
    return RedactionResult{};
  };
}

// One plan for page 0 is enough to send a run down the OCR path, where the page is rasterized and
// its pixels are checked before release.
std::vector<OCRPixelPlan> onePlan() {
  return {OCRPixelPlan{0, {Rect{72, 676, 90, 14}}, true, true}};
}

// Gives the pixel check a fixed verdict. Any status but "pass" carries the reason
// ink_pixels_unchanged, which the blocked case expects to read back in its support detail.
PipelineEngines::CheckPixels pixelsWith(std::string status) {
  return [status](auto&&...) {
    return std::vector<PixelCheck>{
        PixelCheck{0, "text_layer+pixel", status, 0.1, 0.5,
                   status == "pass" ? "ink_pixels_changed" : "ink_pixels_unchanged",
                   Rect{70, 600, 90, 14}, PixelBoxSource::textLayer}};
  };
}

// A residue check that finds `hit` in every file.
PipelineEngines::ResidueSearch residueWith(ResidueHit hit) {
  // The file is reported as opened, so the answer counts as a finished search with one hit and not
  // as a file that could not be searched.
  return [hit](const std::filesystem::path&, const TermHits::TermMap&) {
    ResidueResult result;
    result.opened = true;
    result.objectsSearched = 10;
    result.hits = {hit};
    return result;
  };
}

// A pixel proof that fails on page 1 the first time it is asked (the Precision output's),
// and proves for real after.
PipelineEngines::PixelProofRun proofFailingOnce() {
  // A std::function copies what it holds, and the engines are copied as values. The counter is
  // shared, so that every copy counts the same calls; a plain captured number would start again in
  // each.
  auto calls = std::make_shared<int>(0);
  return [calls](const OutputProof::Request& request) {
    if ((*calls)++ > 0) {
      return PipelineEngines::standard().pixelProof(request);
    }
    OutputProof::Outcome outcome;
    // Page index 0 is the page the record calls 1. One uncovered box is enough to fail the proof.
    outcome.pages = {PixelProof::PageResult{0, 1, 1, PixelProof::kInkUncovered}};
    return outcome;
  };
}

// An engine that throws `message` the first time and is the real one after.
template <class Engine>
Engine throwingOnce(Engine real, std::string message) {
  // The count goes up before the throw, so the next call reaches the real engine. With the
  // Precision step calling first, the error hits that step and the Strict step then runs unharmed.
  auto calls = std::make_shared<int>(0);
  return [calls, real, message](auto&&... args) {
    if ((*calls)++ == 0) {
      throw std::runtime_error(message);
    }
    return real(args...);
  };
}

// A missing key comes back as a visible marker, so that a failed comparison tells it apart from a
// key with an empty value.
std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics || record.diagnostics->count(key) == 0) {
    return "<absent>";
  }
  return record.diagnostics->at(key);
}

bool hasNotice(const VerificationRecord& record, const std::string& code) {
  for (const NotificationEvent& notice : record.notifications) {
    if (notice.code == code) {
      return true;
    }
  }
  return false;
}

// One row of the table: what is run, which engines are replaced, and every part of the record and
// result that the ending must leave.
struct EndingCase {
  std::string name;
  RegionDocument document;
  std::vector<RegionSelection> selections;
  // Called once the row's folder exists, because some replacements need its input path or build
  // another document in it.
  std::function<void(RunFolder&, PipelineEngines&)> engines;
  std::string pipeline;  // diagnostics "pipeline"
  SupportMode supportMode;
  std::string supportReason;
  std::string supportDetail;  // "" unchecked
  std::string notice;         // "" none checked
  Outcome outcome;
  // Separate from usedStrict, since a Strict output can be made and still be held back, as when
  // its pixels stay uncertain.
  bool released;
  bool usedStrict;
};

std::vector<EndingCase> endingCases() {
  const auto none = [](RunFolder&, PipelineEngines&) {};
  RegionDocument paragraph;
  RegionDocument removed;
  removed.insideWords = false;
  RegionDocument otherPageChanged = removed;
  otherPageChanged.secondPageText = "Second page changed";
  RegionDocument otherBox = removed;
  otherBox.firstMediaBox = "[0 0 600 792]";
  RegionDocument grown = removed;
  grown.padding = 400000;
  const std::string fontDetail =
      "A selected region or target text uses a font Precision cannot safely verify.";
  return {
      {"PrecisionSuccess",
       paragraph,
       {},
       none,
       "precision-combined",
       SupportMode::precision,
       "ok",
       "",
       "",
       Outcome::pass,
       true,
       false},
      {"PrecisionWithARegion",
       paragraph,
       {insideRegion()},
       none,
       "precision-combined",
       SupportMode::precision,
       "ok",
       "",
       "",
       Outcome::pass,
       true,
       false},
      {"ImageRegionRow",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // Pages with an image overlap decide before the warnings do: the same warning without
         // them gives the style row below.
         e.combinedPass = passRequiringStrict({0}, {"text_style_requires_strict"});
       },
       "strict-combined",
       SupportMode::strictOnly,
       "image_region",
       "A selected image region could not be redacted safely at pixel level.",
       "strict_region_rasterized",
       Outcome::strict,
       true,
       true},
      {"StyleGeometryRow",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // A style warning standing alone is reported as a geometry matter of the chosen style,
         // not as a font that cannot be verified.
         e.combinedPass = passRequiringStrict({}, {"text_style_requires_strict"});
       },
       "strict-combined",
       SupportMode::strictOnly,
       "strict_requested",
       "Text style geometry required rasterization.",
       "strict_requested",
       Outcome::strict,
       true,
       true},
      {"UnreliableFontRow",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // Any second warning beside the style one takes the run out of the style row and into the
         // general font row.
         e.combinedPass = passRequiringStrict({}, {"text_style_requires_strict", "other"});
       },
       "strict-combined",
       SupportMode::strictOnly,
       "unreliable_font",
       fontDetail,
       "strict_unsupported_font",
       Outcome::strict,
       true,
       true},
      {"FontRebuildRow",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The rebuild warning has its own reason and notice, apart from the general font row.
         e.combinedPass = passRequiringStrict({}, {"font_subset_rebuild_requires_strict"});
       },
       "strict-combined",
       SupportMode::strictOnly,
       "font_subset_rebuild",
       "A font that lost glyphs could not be rebuilt: its program is damaged or of a kind "
       "Precision does not subset.",
       "strict_font_rebuild",
       Outcome::strict,
       true,
       true},
      {"TermLeftIsCombinedResidual",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) { e.combinedPass = passWriting(f.in); },
       "strict-combined",
       SupportMode::strictOnly,
       "combined_residual",
       "Precision output still contains target text.",
       "strict_unsupported_font",
       Outcome::strict,
       true,
       true},
      {"OtherPageChangedIsUnmarkedPagesChanged",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // The first page loses only the term and keeps "words", so it passes its own checks. The
         // one defect left is the text of the second page.
         RegionDocument changed;
         changed.insideText = "words";
         changed.secondPageText = "Second page changed";
         e.combinedPass = passWriting(f.variant("changed.pdf", changed));
       },
       "strict-combined",
       SupportMode::strictOnly,
       "unmarked_pages_changed",
       "Precision output changed the text of a page outside the marks.",
       "strict_output_changed",
       Outcome::strict,
       true,
       true},
      {"PageBoxChangedIsGeometryChanged",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // The term is properly gone here too, so the changed box is the only thing the
         // verification can object to.
         RegionDocument changed;
         changed.insideText = "words";
         changed.firstMediaBox = "[0 0 600 792]";
         e.combinedPass = passWriting(f.variant("box.pdf", changed));
       },
       "strict-combined",
       SupportMode::strictOnly,
       "geometry_changed",
       "Precision output changed page boxes or rotation.",
       "strict_output_changed",
       Outcome::strict,
       true,
       true},
      {"TextBesideTheTermLostIsTextLost",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // The pass took "words" with the term "Inside".
         RegionDocument lost;
         // The whole phrase goes, not only the term. No hit is left, and it is the count of lost
         // characters that refuses the output.
         lost.insideWords = false;
         e.combinedPass = passWriting(f.variant("lost.pdf", lost));
       },
       "strict-combined",
       SupportMode::strictOnly,
       "text_outside_marks_lost",
       "Precision output lost text outside the marks on a marked page.",
       "strict_output_changed",
       Outcome::strict,
       true,
       true},
      {"RegionTextLeftIsRegionResidual",
       paragraph,
       {insideRegion()},
       [](RunFolder&, PipelineEngines& e) {
         // The real verification runs first and only one count is overwritten. All else stays
         // proven, which ties the ending to text left in the region.
         e.verifyOutput = [](auto&&... args) {
           OutputVerification v = CombinedPipeline::verifyOutput(args...);
           v.charactersAfter = 3;
           return v;
         };
       },
       "strict-combined",
       SupportMode::strictOnly,
       "region_residual",
       "Precision output still has text in a selected region.",
       "strict_region_rasterized",
       Outcome::strict,
       true,
       true},
      {"GrownOutputIsSizeLimit",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // Text and pages are as they should be, but the padding adds far more than 64 KiB and a
         // quarter to a small document. The detail holds the measured sizes, so the row leaves it
         // unchecked.
         RegionDocument big;
         big.insideText = "words";
         big.padding = 400000;
         e.combinedPass = passWriting(f.variant("grown.pdf", big));
       },
       "strict-combined",
       SupportMode::strictOnly,
       "size_limit",
       "",
       "strict_size_limit",
       Outcome::strict,
       true,
       true},
      {"ThrowingPassIsPrecisionFailed",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The return type is spelled out because a body that only throws would otherwise be taken
         // to return nothing, and would not fit the engine's type.
         e.combinedPass = [](auto&&...) -> CombinedRedactionResult {
           throw std::runtime_error("pass broke");
         };
       },
       "strict-combined",
       SupportMode::strictOnly,
       "combined_precision_failed",
       "Combined Precision failed: pass broke",
       "strict_region_rasterized",
       Outcome::strict,
       true,
       true},
      // The residue check, last before release: a term outside every page's drawn content
      // is refused, one in drawn content sends the pages to Strict, and a Strict output with
      // a term left is refused too.
      {"ResidueOutsideThePagesIsRefused",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // Page -1 stands for a hit outside every page's drawn content. Rasterizing pages would
         // not remove it, so the run refuses at once and Strict is not tried.
         e.residueCheck = residueWith({"7 0", "string", -1});
       },
       "preflight",
       SupportMode::refuse,
       "residue",
       "The output still holds target text outside the page content.",
       "",
       Outcome::refuse,
       false,
       false},
      {"ResidueInDrawnContentGoesToStrict",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // Only the first search, the one on the Precision output, reports the hit. The Strict
         // output is searched for real, so the row can end in a release.
         auto calls = std::make_shared<int>(0);
         e.residueCheck = [calls](const auto& file, const auto& terms) {
           return (*calls)++ == 0 ? residueWith({"4 0", "drawn_text", 0})(file, terms)
                                  : PipelineEngines::standard().residueCheck(file, terms);
         };
       },
       "strict-combined",
       SupportMode::strictOnly,
       "combined_residual",
       "Precision output still spells target text in drawn content.",
       "strict_unsupported_font",
       Outcome::strict,
       true,
       true},
      {"StrictOutputWithResidueIsRefused",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // Precision gives up at once, so the search that finds the hit is the one on the Strict
         // output. There is no further step to fall back to, and the detail names the object and
         // the kind of the hit.
         e.combinedPass = passRequiringStrict({}, {});
         e.residueCheck = residueWith({"9 0", "string", -1});
       },
       "preflight",
       SupportMode::refuse,
       "strict_failed",
       "Strict output still holds target text at 9 0 string.",
       "strict_failed",
       Outcome::refuse,
       false,
       false},
      // The residue check of a Precision output runs beside its pixel proof: what it throws
      // ends the Precision step as it did when the check ran after the proof, and where the
      // proof fails its answer is dropped (the Strict output's own check refuses here).
      {"ThrowingResidueCheckIsPrecisionFailed",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The throw comes from the search of the Precision output; the later one on the Strict
         // output is real and lets it be released.
         e.residueCheck = throwingOnce(PipelineEngines::standard().residueCheck, "residue broke");
       },
       "strict-combined",
       SupportMode::strictOnly,
       "combined_precision_failed",
       "Combined Precision failed: residue broke",
       "strict_region_rasterized",
       Outcome::strict,
       true,
       true},
      {"ThrowingPixelProofBesideTheResidueCheckIsPrecisionFailed",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The same ending as for a throwing search, told apart by the message in the detail: an
         // error from either of the two checks fails the Precision step.
         e.pixelProof = throwingOnce(PipelineEngines::standard().pixelProof, "proof broke");
       },
       "strict-combined",
       SupportMode::strictOnly,
       "combined_precision_failed",
       "Combined Precision failed: proof broke",
       "strict_region_rasterized",
       Outcome::strict,
       true,
       true},
      {"ResidueBesideAFailedProofIsDropped",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The search reports a hit outside the pages on every call. If its first answer counted,
         // the run would end with the reason "residue"; ending in strict_failed shows that the
         // failed proof came first and the hit was found again in the Strict output.
         e.pixelProof = proofFailingOnce();
         e.residueCheck = residueWith({"9 0", "string", -1});
       },
       "preflight",
       SupportMode::refuse,
       "strict_failed",
       "Strict output still holds target text at 9 0 string.",
       "strict_failed",
       Outcome::refuse,
       false,
       false},
      {"StrictLeavingTheTermIsRefused",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // The rasterizer hands back the input, so the single "Inside" on the first page is still
         // there and is the one hit in the detail.
         e.combinedPass = passRequiringStrict({}, {});
         e.strictCombined = rasterizerWriting(f.in);
       },
       "preflight",
       SupportMode::refuse,
       "strict_failed",
       "Strict output still contains 1 target hit(s).",
       "strict_failed",
       Outcome::refuse,
       false,
       false},
      {"StrictChangingAnotherPageIsRefused",
       paragraph,
       {},
       [](RunFolder& f, PipelineEngines& e) {
         // The term is gone from the first page, so the refusal can come only from the second
         // page's text.
         RegionDocument changed;
         changed.insideWords = false;
         changed.secondPageText = "Second page changed";
         e.combinedPass = passRequiringStrict({}, {});
         e.strictCombined = rasterizerWriting(f.variant("changed.pdf", changed));
       },
       "preflight",
       SupportMode::refuse,
       "strict_failed",
       "Strict output changed pages outside the marks.",
       "strict_failed",
       Outcome::refuse,
       false,
       false},
      {"ThrowingRasterizerIsRefused",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // An error in Strict has no fallback: the message goes into the refusal and nothing is
         // released.
         e.combinedPass = passRequiringStrict({}, {});
         e.strictCombined = [](auto&&...) -> RedactionResult {
           throw std::runtime_error("raster broke");
         };
       },
       "preflight",
       SupportMode::refuse,
       "strict_failed",
       "Strict processing failed: raster broke",
       "strict_failed",
       Outcome::refuse,
       false,
       false},
      {"UnusablePdfiumIsRefused",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // A non-empty error string means PDFium is unusable. Nothing could be verified, so the
         // run refuses in preflight and no redaction engine gets a say.
         e.libraryError = [] { return std::string("libpdfium.so: cannot open"); };
       },
       "preflight",
       SupportMode::refuse,
       "verifier_unavailable",
       "libpdfium.so: cannot open",
       "",
       Outcome::refuse,
       false,
       false},
      {"OcrLayerPassesPixels",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The plan alone moves the run to Strict, although Precision could have handled this
         // document. The passing pixel check then allows the release.
         e.ocrPlans = [](auto&&...) { return onePlan(); };
         e.checkPixels = pixelsWith("pass");
       },
       "strict-combined",
       SupportMode::strictOnly,
       "ocr_pixel_removal",
       "OCR text hit over image content on page(s) 1; rasterized and verified pixels.",
       "strict_ocr_layer",
       Outcome::strict,
       true,
       true},
      {"OcrLayerUncertainIsBlocked",
       paragraph,
       {},
       [](RunFolder&, PipelineEngines& e) {
         // The same path with a verdict short of a pass: the rasterized output exists, but it is
         // withheld and the outcome is uncertain.
         e.ocrPlans = [](auto&&...) { return onePlan(); };
         e.checkPixels = pixelsWith("uncertain");
       },
       "strict-combined",
       SupportMode::strictOnly,
       "ocr_pixel_uncertain",
       "page 1: ink_pixels_unchanged",
       "pixel_verification_uncertain",
       Outcome::uncertain,
       false,
       true},
  };
}

// GoogleTest finds this by name when it prints a parameter; without it a failing row would show as
// raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class CombinedRunEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(CombinedRunEndings, LeaveTheirRecordAndOutput) {
  const EndingCase& c = GetParam();
  RunFolder folder(c.document);
  // Each row starts from the real engines and replaces only what it needs, so the rest of the run
  // is genuine.
  PipelineEngines engines = PipelineEngines::standard();
  c.engines(folder, engines);

  const CombinedPipelineResult result = CombinedPipeline::run(
      folder.in, folder.out, kInside, c.selections, TextRedactionStyle::remove, BarTone::black,
      ImageFillColor::black, false, false, engines);

  const std::optional<VerificationRecord> record = folder.record();
  ASSERT_TRUE(record.has_value());
  // The record on disk must read back equal to the returned one, for refusals as well as for
  // releases.
  EXPECT_EQ(*record, result.record);
  EXPECT_EQ(result.recordURL, folder.recordFile);
  EXPECT_EQ(diagnostic(*record, "pipeline"), c.pipeline);
  EXPECT_EQ(record->support.mode, c.supportMode);
  EXPECT_EQ(record->support.reason_code, c.supportReason);
  // An empty expectation means the row does not check the field; it does not mean the field must
  // be empty.
  if (!c.supportDetail.empty()) {
    EXPECT_EQ(record->support.reason_detail.value_or(""), c.supportDetail);
  }
  if (!c.notice.empty()) {
    EXPECT_TRUE(hasNotice(*record, c.notice)) << c.notice;
  }
  EXPECT_EQ(record->outcome, c.outcome);
  EXPECT_EQ(result.usedStrict, c.usedStrict);
  EXPECT_EQ(std::filesystem::exists(folder.out), c.released);
  EXPECT_EQ(result.outputURL.has_value(), c.released);
  // Working files must be gone after every ending, also when an engine threw or the output was
  // withheld.
  EXPECT_TRUE(folder.leftovers().empty()) << ::testing::PrintToString(folder.leftovers());
  if (c.released) {
    // Whichever path made the output, a release means the same: the term is gone, the second
    // page's text is untouched and the page boxes match the input's.
    const std::vector<std::string> texts = PDFiumVerifier::pageTexts(folder.out);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].find("Inside"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Second page stays");
    EXPECT_EQ(PDFiumVerifier::pageGeometries(folder.out),
              PDFiumVerifier::pageGeometries(folder.in));
  }
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table,
                         CombinedRunEndings,
                         ::testing::ValuesIn(endingCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CombinedRun, NothingToDoThrowsAndWritesNothing) {
  RunFolder folder{RegionDocument{}};
  RegionSelection excluded = insideRegion();
  excluded.included = false;
  // Three ways of having nothing to redact: an empty term, a region that is not included, and a
  // term for page 9 of a document with two pages.
  for (const auto& [terms, selections] :
       std::vector<std::pair<TermHits::TermMap, std::vector<RegionSelection>>>{
           {{{0, {""}}}, {}}, {{}, {excluded}}, {{{9, {"Inside"}}}, {}}}) {
    EXPECT_THROW(
        CombinedPipeline::run(folder.in, folder.out, terms, selections, TextRedactionStyle::remove,
                              BarTone::black, ImageFillColor::black, false),
        RedactionError);
    EXPECT_FALSE(std::filesystem::exists(folder.out));
    // A refused run leaves a record, but a call without work throws before one is written.
    EXPECT_FALSE(std::filesystem::exists(folder.recordFile));
  }
}

TEST(CombinedRun, WithoutTermsOnTheDocumentTheRegionRunTakesOver) {
  // A term for a page the document does not have counts as no term at all, so both maps leave only
  // the region, and the record names the region pipeline.
  for (const TermHits::TermMap& terms : {TermHits::TermMap{}, TermHits::TermMap{{9, {"x"}}}}) {
    RunFolder folder{RegionDocument{}};
    const CombinedPipelineResult result = CombinedPipeline::run(
        folder.in, folder.out, terms, {insideRegion()}, TextRedactionStyle::remove, BarTone::black,
        ImageFillColor::black, false);
    ASSERT_TRUE(result.outputURL.has_value());
    EXPECT_EQ(diagnostic(result.record, "pipeline"), "precision-region");
  }
}

TEST(CombinedRun, TakenOutputOrRecordIsLeftAlone) {
  // Either file alone must stop the run, because the record belongs to its output and an existing
  // one would be overwritten.
  for (const bool recordTaken : {false, true}) {
    RunFolder folder{RegionDocument{}};
    const std::filesystem::path taken = recordTaken ? folder.recordFile : folder.out;
    testing::writeFile(taken, "someone else's");
    EXPECT_THROW(
        CombinedPipeline::run(folder.in, folder.out, kInside, {}, TextRedactionStyle::remove,
                              BarTone::black, ImageFillColor::black, false),
        PipelineError);
    EXPECT_EQ(testing::readFile(taken), "someone else's");
  }
}

// The release of a checked Strict output never replaces a file another program put at the
// output location meanwhile: the run ends naming the location, that file stays, and nothing
// of the run is left.
TEST(CombinedRun, OutputTakenDuringTheStrictStepStays) {
  RunFolder folder{RegionDocument{}};
  PipelineEngines engines = PipelineEngines::standard();
  // The plan forces the Strict path, and with it the pixel check that the next replacement uses as
  // its hook.
  engines.ocrPlans = [](auto&&...) { return onePlan(); };
  const std::filesystem::path out = folder.out;
  // The pixel check runs on the finished Strict output just before its release, which makes it the
  // moment to put a foreign file in place. It then reports a pass, so that nothing but the taken
  // location can stop the run.
  engines.checkPixels = [out](auto&&... args) {
    testing::writeFile(out, "someone else's");
    return pixelsWith("pass")(args...);
  };
  // Caught by hand because the location inside the error has to be checked, not only its type.
  try {
    CombinedPipeline::run(folder.in, folder.out, kInside, {}, TextRedactionStyle::remove,
                          BarTone::black, ImageFillColor::black, false, false, engines);
    ADD_FAILURE() << "no error";
  } catch (const PipelineError& error) {
    EXPECT_EQ(error.location(), folder.out);
  }
  EXPECT_EQ(testing::readFile(folder.out), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(folder.recordFile));
  EXPECT_TRUE(folder.leftovers().empty()) << ::testing::PrintToString(folder.leftovers());
}

TEST(CombinedRun, StrictStepGetsTheKeepFlag) {
  for (const bool keep : {false, true}) {
    RunFolder folder{RegionDocument{}};
    PipelineEngines engines = PipelineEngines::standard();
    engines.combinedPass = passRequiringStrict({}, {});
    // Stays empty if the Strict engine is not called, so the comparison with the flag also proves
    // that the call took place.
    std::optional<bool> seen;
    // Copied before the member is replaced; calling through the member inside the new function
    // would make it call itself without end.
    const PipelineEngines::StrictCombined real = engines.strictCombined;
    engines.strictCombined = [&](const auto& in, const auto& out, const auto& terms,
                                 const auto& selections, auto style, auto tone, bool keepFlag,
                                 double dpi, const auto& preset, const auto& areas) {
      seen = keepFlag;
      return real(in, out, terms, selections, style, tone, keepFlag, dpi, preset, areas);
    };
    const CombinedPipelineResult result =
        CombinedPipeline::run(folder.in, folder.out, kInside, {}, TextRedactionStyle::remove,
                              BarTone::black, ImageFillColor::black, keep, false, engines);
    EXPECT_EQ(seen, keep);
    ASSERT_TRUE(result.outputURL.has_value());
    EXPECT_EQ(result.record.outcome, Outcome::strict);
  }
}

// A page with ink (a filled bar) inside one box and nothing inside another.
std::string inkAndBlankPage() {
  // The page names its parent and the page tree names its kids, so the tree's object number is
  // reserved first and its content filled in once the page has a number.
  testing::PdfBuilder b;
  int pages = b.reserve();
  int page = b.add("<< /Type /Page /Parent " + testing::PdfBuilder::ref(pages) +
                   " /MediaBox [0 0 612 792] /Contents " +
                   testing::PdfBuilder::ref(b.addStream("", "0 g 100 700 80 12 re f\n")) + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + testing::PdfBuilder::ref(page) + "] /Count 1 >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + testing::PdfBuilder::ref(pages) + " >>"));
}

TEST(CombinedRun, CandidateReplacesOnlyTheRunsWithoutInk) {
  TempDir dir;
  const std::filesystem::path in = dir.write("in.pdf", inkAndBlankPage());
  const Rect inked{100, 700, 80, 12};
  const Rect blank{100, 400, 80, 12};
  const Rect candidate{100, 380, 80, 14};
  // The second plan is for page 1, which has no candidate and does not exist in this one-page
  // file. It must be passed through as it is.
  const std::vector<OCRPixelPlan> plans{OCRPixelPlan{0, {inked, blank}, true, true},
                                        OCRPixelPlan{1, {blank}, true, true}};
  const std::vector<OCRPixelPlan> replaced = CombinedPipeline::plansWithCandidate(
      in, plans, {{0, AcceptedOCRCandidate{blank, candidate, "ink_search"}}});
  ASSERT_EQ(replaced.size(), 2u);
  // The run over the bar still has ink and stays. The one at y 400 covers nothing, so the
  // candidate takes its place in the list.
  EXPECT_EQ(replaced[0].runs, (std::vector<Rect>{inked, candidate}));
  EXPECT_EQ(replaced[1], plans[1]);
}

TEST(CombinedRun, AcceptedCandidatePaintsEveryRunAndReplacesTheBlockedRecord) {
  RunFolder folder{RegionDocument{}};
  // A plain run refuses when a record is already there. Accepting a candidate follows a blocked
  // run, whose record this stands for, and must replace it.
  testing::writeFile(folder.recordFile, "{}");
  PipelineEngines engines = PipelineEngines::standard();
  engines.ocrPlans = [](auto&&...) { return onePlan(); };
  engines.checkPixels = pixelsWith("pass");
  std::optional<StrictRedactor::BoxesByPage> painted;
  const PipelineEngines::StrictCombined real = engines.strictCombined;
  // Notes the boxes handed to the Strict engine and then lets the real one paint them, so the
  // run's own verification still works on a true output.
  engines.strictCombined = [&](const auto& in, const auto& out, const auto& terms,
                               const auto& selections, auto style, auto tone, bool keep, double dpi,
                               const auto& preset, const auto& areas) {
    painted = preset;
    return real(in, out, terms, selections, style, tone, keep, dpi, preset, areas);
  };
  const Rect candidate{70, 600, 90, 14};
  // The same box as the run in the plan. The candidate lies elsewhere on the page, so painting one
  // does not cover the other.
  const Rect hit{72, 676, 90, 14};
  const CombinedPipelineResult result = CombinedPipeline::runAcceptedCandidate(
      folder.in, folder.out, kInside, {}, 0, TextRedactionStyle::remove, candidate, hit,
      BarTone::black, ImageFillColor::black, false, engines);
  ASSERT_TRUE(result.outputURL.has_value()) << result.record.support.reason_detail.value_or("");
  EXPECT_TRUE(result.usedStrict);
  EXPECT_EQ(result.record.support.reason_detail,
            "Accepted ink-search candidate on page 1; pixels re-verified.");
  ASSERT_TRUE(painted.has_value());
  // The original hit is painted as well as the candidate: accepting a new place does not give up
  // the old one.
  EXPECT_EQ(painted->at(0), (std::vector<Rect>{hit, candidate}));
  EXPECT_EQ(diagnostic(result.record, "candidate_accepted"), "0");
  EXPECT_EQ(diagnostic(result.record, "candidate_source"), "ink_search");
  EXPECT_EQ(folder.record(), result.record);
}

TEST(CombinedRun, CandidateWithoutAPlanGivesWayToThePlainRun) {
  RunFolder folder{RegionDocument{}};
  testing::writeFile(folder.recordFile, "{}");
  // The engines are the real ones, and this document gives no OCR plan, so the candidate has
  // nothing to attach to. The ordinary Precision run takes over, and still replaces the old
  // record.
  const CombinedPipelineResult result = CombinedPipeline::runAcceptedCandidate(
      folder.in, folder.out, kInside, {}, 0, TextRedactionStyle::remove, Rect{1, 1, 5, 5},
      Rect{1, 1, 5, 5}, BarTone::black, ImageFillColor::black, false);
  ASSERT_TRUE(result.outputURL.has_value());
  EXPECT_EQ(diagnostic(result.record, "pipeline"), "precision-combined");
  EXPECT_EQ(folder.record(), result.record);
}

// A real producer's file whose Precision output comes back with a term page emptied (as
// when qpdf reads a page as nothing): the page goes to Strict, and the released output holds
// no term for poppler, in its text nor in its renders.
TEST(CombinedRun, AnEmptiedTermPageIsNeverAPass) {
  for (const char* program : {"pdftotext", "pdftoppm"}) {
    if (!testing::haveProgram(program)) {
      GTEST_SKIP() << program << " missing";
    }
  }
  TempDir dir;
  const std::filesystem::path in = testing::producerFixture("libreoffice.pdf");
  const std::filesystem::path out = dir.path() / "out.pdf";
  // The second page, index 1, is left without marks to show that it comes through as it was.
  const TermHits::TermMap terms{{0, {"Falcon", "ACCT-4417-2291"}}, {2, {"Falcon"}}};
  PipelineEngines engines = PipelineEngines::standard();
  engines.combinedPass =
      [&](const std::filesystem::path& input, const std::filesystem::path& output,
          const TermHits::TermMap& map, const std::vector<RegionSelection>& selections,
          TextRedactionStyle style, BarTone tone, ImageFillColor fill, bool keep) {
        const std::filesystem::path passed = dir.path() / "pass.pdf";
        const std::filesystem::path emptied = dir.path() / "emptied.pdf";
        // The real pass does the redaction into a side file, and only then is the first page
        // emptied. Its result is returned unchanged, so nothing in it hints at the damage and the
        // run has to find it in the output.
        CombinedRedactionResult result = PipelineEngines::standard().combinedPass(
            input, passed, map, selections, style, tone, fill, keep);
        QPDFDocument document(passed);
        ObjectHandle page = *document.page(0);
        // A page's content may be split over several streams; emptying only the first could leave
        // text behind.
        for (ObjectHandle stream : document.pageContentStreams(page)) {
          document.replaceStreamData(stream, "");
        }
        // Written to a third file, because the document being edited was opened from the second
        // one and may still be read while it is saved.
        document.write(emptied);
        copyOver(emptied, output);
        return result;
      };
  const CombinedPipelineResult result =
      CombinedPipeline::run(in, out, terms, {}, TextRedactionStyle::remove, BarTone::black,
                            ImageFillColor::black, false, false, engines);
  // An empty page has no hits, so a search for the terms alone would pass it. The lost characters
  // are what send it to Strict.
  EXPECT_EQ(result.record.support.reason_code, "text_outside_marks_lost");
  EXPECT_EQ(result.record.support.reason_detail,
            "Precision output lost text outside the marks on a marked page.");
  EXPECT_TRUE(result.usedStrict);
  ASSERT_TRUE(result.outputURL.has_value());
  EXPECT_EQ(result.record.outcome, Outcome::strict);
  for (const auto& [page, pageTerms] : terms) {
    const std::string text = testing::popplerPageText(out, static_cast<int>(page));
    for (const std::string& term : pageTerms) {
      EXPECT_EQ(text.find(term), std::string::npos) << page << ": " << term;
    }
    const testing::TermInkCheck ink =
        testing::checkTermInk(in, out, static_cast<int>(page), pageTerms);
    ASSERT_TRUE(ink.rendered);
    // Without any box there would be no place to look for ink, and a low share would prove
    // nothing.
    EXPECT_FALSE(ink.boxes.empty());
    // Up to 2 % dark is let through in the places where the terms stood; text still drawn there
    // would have to stay under that to be missed.
    EXPECT_LE(ink.ink.share(), 0.02) << page;
  }
  // The page the pass emptied shows the input's page but for the terms, not an empty page;
  // the page without marks keeps its text.
  const auto ink = [](const testing::GrayImage& image) {
    // Counts the pixels in the darker half of the gray range.
    return std::count_if(image.pixels.begin(), image.pixels.end(),
                         [](std::uint8_t value) { return value < 128; });
  };
  const testing::GrayImage before = testing::popplerGray(in, 0, 50);
  const testing::GrayImage after = testing::popplerGray(out, 0, 50);
  ASSERT_TRUE(before.valid() && after.valid());
  // Some ink is gone with the terms, so the counts cannot be equal. More than half must remain,
  // while a page left empty would count close to 0.
  EXPECT_GT(ink(after), ink(before) / 2) << ink(after) << " of " << ink(before);
  EXPECT_EQ(testing::popplerPageText(out, 1), testing::popplerPageText(in, 1));
}

}  // namespace
}  // namespace velkano
