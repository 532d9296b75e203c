// The pixel proof in whole export runs, on documents of real producers
// (tests/fixtures/producers) and pages turned by qpdf: a Strict painter whose marks are half a
// line off, or whose region fill shrank, is refused with the page named and no output; a
// Precision output that still draws a hit's glyphs goes to Strict; released exports, Precision
// and Strict, in Remove and Black bar, leave no glyph ink in the input's poppler word boxes of
// the terms (tests/support/ink_check.h, nothing of our own).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/region_pipeline.h"
#include "pipeline/region_pipeline_fixtures.h"
#include "precision/hit_glyphs.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics || record.diagnostics->count(key) == 0) {
    return "<absent>";
  }
  return record.diagnostics->at(key);
}

// The record as stored, decoded strictly.
VerificationRecord storedRecord(const std::filesystem::path& file) {
  const RecordDecoding decoded = VerificationRecordCoding::decode(testing::readFile(file));
  EXPECT_TRUE(decoded.record.has_value()) << file << ": " << decoded.error;
  return decoded.record.value_or(VerificationRecord{});
}

// A Precision pass that sends every run to Strict.
PipelineEngines::CombinedPass passRequiringStrict() {
  return [](auto&&...) {
    CombinedRedactionResult result;
    result.requiresStrict = true;
    result.warnings = {"text_style_requires_strict"};
    return result;
  };
}

// The Strict rasterizer with every term page's marks painted `rise` points higher: the lines
// the painter would paint (HitGlyphs of the input's characters), moved.
PipelineEngines::StrictCombined marksMovedUp(double rise) {
  return
      [rise](const std::filesystem::path& input, const std::filesystem::path& output,
             const StrictRedactor::TermsByPage& terms,
             const std::vector<RegionSelection>& selections, TextRedactionStyle style, BarTone tone,
             bool keep, double dpi, const std::optional<StrictRedactor::BoxesByPage>&,
             const StrictRedactor::QuadsByPage&) {
        StrictRedactor::BoxesByPage moved;
        const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(input);
        for (const auto& [page, pageTerms] : terms) {
          std::vector<Rect>& painted = moved[page];
          for (const HitGlyphs& hit : HitGlyphs::find(pageTerms, boxes.at(page))) {
            for (const Quad& line : hit.lines) {
              Rect r = line.bounds().insetBy(-0.5, -0.5);
              r.y += rise;
              painted.push_back(r);
            }
          }
        }
        return StrictRedactor::redactCombined(input, output, terms, selections, style, tone, keep,
                                              dpi, moved);
      };
}

// The region-only rasterizer with every selection shrunk towards its centre by `share` of
// its size on each side.
PipelineEngines::StrictRegions fillsShrunk(double share) {
  return [share](const std::filesystem::path& input, const std::filesystem::path& output,
                 const std::vector<RegionSelection>& selections, TextRedactionStyle style,
                 BarTone tone, bool keep, double dpi) {
    std::vector<RegionSelection> shrunk;
    for (const RegionSelection& selection : selections) {
      const Rect box = selection.boundingBox();
      shrunk.push_back(RegionSelection::rectangle(
          selection.pageIndex,
          Point{box.minX() + share * box.width, box.minY() + share * box.height},
          Point{box.maxX() - share * box.width, box.maxY() - share * box.height}, std::nullopt,
          true, false));
    }
    return StrictRedactor::redactRegions(input, output, shrunk, style, tone, keep, dpi);
  };
}

// The image of page 0 of reportlab.pdf with a 1 pt margin (its README), holding no character.
RegionSelection imageRegion() {
  return RegionSelection::rectangle(
      0, Point{0.1193, 0.2245}, Point{0.1193 + 0.1647, 0.2245 + 0.0879}, std::nullopt, true, false);
}

// Words of their own in poppler's eyes too (page 2's second "Falcon." carries a period the
// ink check would take as part of the word).
const TermHits::TermMap kTerms{{0, {"Falcon", "ACCT-4417-2291"}}, {2, {"ACCT-4417-2291"}}};

class PixelProofExport : public ::testing::Test {
 protected:
  TempDir dir;
  int runs = 0;

  std::filesystem::path nextOutput() {
    return dir.path() / ("out" + std::to_string(++runs) + ".pdf");
  }
};

TEST_F(PixelProofExport, MarksHalfALineOffAreRefusedNamingThePage) {
  for (TextRedactionStyle style : {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
    const std::string label(rawValue(style));
    PipelineEngines engines = PipelineEngines::standard();
    engines.combinedPass = passRequiringStrict();
    // The seam itself paints correctly when nothing is moved.
    engines.strictCombined = marksMovedUp(0);
    const std::filesystem::path kept = nextOutput();
    const CombinedPipelineResult released =
        CombinedPipeline::run(fixture("reportlab.pdf"), kept, kTerms, {}, style, BarTone::black,
                              ImageFillColor::black, false, false, engines);
    ASSERT_TRUE(released.outputURL)
        << label << " " << released.record.support.reason_detail.value_or("");
    EXPECT_EQ(diagnostic(released.record, "pixel_proof"), "pass") << label;
    EXPECT_EQ(diagnostic(released.record, "pixel_proof_boxes"), "p0:26,p2:14") << label;

    // Falcon is 11 pt: half a line is about 6 pt.
    engines.strictCombined = marksMovedUp(6);
    const std::filesystem::path output = nextOutput();
    const CombinedPipelineResult result =
        CombinedPipeline::run(fixture("reportlab.pdf"), output, kTerms, {}, style, BarTone::black,
                              ImageFillColor::black, false, false, engines);
    EXPECT_FALSE(result.outputURL) << label;
    EXPECT_FALSE(std::filesystem::exists(output)) << label;
    const VerificationRecord record = storedRecord(result.recordURL);
    EXPECT_EQ(record.outcome, Outcome::refuse) << label;
    EXPECT_EQ(record.support.reason_code, "strict_failed") << label;
    const std::string detail = record.support.reason_detail.value_or("");
    EXPECT_NE(detail.find("on page 1 ("), std::string::npos) << label << ": " << detail;
    EXPECT_NE(detail.find("page 3 ("), std::string::npos) << label << ": " << detail;
    EXPECT_EQ(diagnostic(record, "pixel_proof"), "fail") << label;
    EXPECT_EQ(diagnostic(record, "pixel_proof_failed_pages"), "0,2") << label;
    EXPECT_EQ(diagnostic(record, "pixel_proof_boxes"), "p0:26,p2:14") << label;
    EXPECT_FALSE(record.output) << label;
  }
}

TEST_F(PixelProofExport, ARegionFillThatShrankIsRefusedNamingThePage) {
  PipelineEngines engines = PipelineEngines::standard();
  // The image region cannot be proven by the Precision pass here: Strict it is.
  engines.regionPass = [](auto&&...) {
    RegionRedactionResult result;
    result.requiresStrict = true;
    result.imageOverlapPages = {0};
    return result;
  };
  engines.strictRegions = fillsShrunk(0);
  const CombinedPipelineResult released = CombinedPipeline::run(
      fixture("reportlab.pdf"), nextOutput(), {}, {imageRegion()}, TextRedactionStyle::remove,
      BarTone::black, ImageFillColor::black, false, false, engines);
  ASSERT_TRUE(released.outputURL) << released.record.support.reason_detail.value_or("");
  EXPECT_EQ(diagnostic(released.record, "pixel_proof"), "pass");
  EXPECT_EQ(diagnostic(released.record, "pixel_proof_boxes"), "p0:1");

  // A tenth of the region left on each side: the image's edge shows.
  engines.strictRegions = fillsShrunk(0.1);
  const std::filesystem::path output = nextOutput();
  const CombinedPipelineResult result = CombinedPipeline::run(
      fixture("reportlab.pdf"), output, {}, {imageRegion()}, TextRedactionStyle::remove,
      BarTone::black, ImageFillColor::black, false, false, engines);
  EXPECT_FALSE(result.outputURL);
  EXPECT_FALSE(std::filesystem::exists(output));
  const VerificationRecord record = storedRecord(result.recordURL);
  EXPECT_EQ(record.support.reason_code, "strict_failed");
  EXPECT_EQ(record.support.reason_detail.value_or(""),
            "Strict output shows ink its marks do not cover on page 1 (1 of 1 boxes uncovered).");
  EXPECT_EQ(diagnostic(record, "pixel_proof"), "fail");
  EXPECT_EQ(diagnostic(record, "pixel_proof_failed_pages"), "0");
}

TEST_F(PixelProofExport, APrecisionOutputStillShowingAHitGoesToStrict) {
  // A pass that leaves the page as it was, and checks that see no text: only the pixels
  // show the hits.
  PipelineEngines engines = PipelineEngines::standard();
  engines.combinedPass = [](const std::filesystem::path& input, const std::filesystem::path& output,
                            auto&&...) {
    std::filesystem::copy_file(input, output, std::filesystem::copy_options::overwrite_existing);
    return CombinedRedactionResult{};
  };
  engines.verifyOutput = [](auto&&...) {
    OutputVerification proven;
    proven.pageCountMatches = true;
    proven.unmarkedPagesPreserved = true;
    proven.geometryPreserved = true;
    return proven;
  };
  const CombinedPipelineResult result = CombinedPipeline::run(
      fixture("reportlab.pdf"), nextOutput(), kTerms, {}, TextRedactionStyle::blackBar,
      BarTone::black, ImageFillColor::black, false, false, engines);
  ASSERT_TRUE(result.outputURL) << result.record.support.reason_detail.value_or("");
  EXPECT_TRUE(result.usedStrict);
  EXPECT_EQ(result.record.support.reason_code, "combined_residual");
  // A black glyph beside no bar shows the bar's colour: its edges against the paper tell.
  const std::string detail = result.record.support.reason_detail.value_or("");
  EXPECT_EQ(detail.rfind("Precision output still shows ink its marks do not cover on page 1 (", 0),
            0u)
      << detail;
  EXPECT_NE(detail.find("; page 3 ("), std::string::npos) << detail;
  EXPECT_EQ(diagnostic(result.record, "precision_pixel_proof"), "fail");
  EXPECT_EQ(diagnostic(result.record, "precision_pixel_proof_failed_pages"), "0,2");
  EXPECT_EQ(diagnostic(result.record, "pixel_proof"), "pass");
  EXPECT_EQ(diagnostic(result.record, "pipeline"), "strict-combined");
}

TEST_F(PixelProofExport, APrecisionRegionStillShowingItsTextGoesToStrict) {
  // A region pass that leaves the page as it was, and a region check that sees no text.
  const testing::RegionDocument document;
  const std::filesystem::path input = dir.write("region.pdf", document.build());
  PipelineEngines engines = PipelineEngines::standard();
  engines.regionPass = [](const std::filesystem::path& in, const std::filesystem::path& out,
                          auto&&...) {
    std::filesystem::copy_file(in, out, std::filesystem::copy_options::overwrite_existing);
    return RegionRedactionResult{};
  };
  const PipelineEngines::RegionCheck real = engines.regionCheck;
  engines.regionCheck = [real](auto&&... args) {
    RegionVerificationResult result = real(args...);
    result.survivingChars = 0;
    result.survivingBySelection.clear();
    return result;
  };
  const RegionPipelineResult result = RegionPipeline::run(
      input, nextOutput(), {testing::insideRegion()}, TextRedactionStyle::remove, BarTone::black,
      ImageFillColor::black, false, false, engines);
  ASSERT_TRUE(result.outputURL) << result.record.support.reason_detail.value_or("");
  EXPECT_TRUE(result.usedStrict);
  EXPECT_EQ(diagnostic(result.record, "strict_reason"), "region_residual");
  EXPECT_EQ(result.record.support.reason_detail.value_or("").rfind(
                "Precision output still shows ink its marks do not cover on page 1 (", 0),
            0u)
      << result.record.support.reason_detail.value_or("");
  EXPECT_EQ(diagnostic(result.record, "precision_pixel_proof"), "fail");
  EXPECT_EQ(diagnostic(result.record, "pixel_proof"), "pass");
}

TEST_F(PixelProofExport, ATermDrawnByAPatternIsProvenWhereThePatternPaints) {
  // "Mina Murray" in a tiling pattern's cell, painted over 72,500 .. 372,580: not in PDFium's
  // page text, so only our own decoding places it.
  testing::PdfBuilder b;
  const std::string fonts =
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
      "/WinAnsiEncoding >> >>";
  const std::string pattern = testing::PdfBuilder::ref(b.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 150 40] /XStep 150 /YStep 40 "
      "/Resources << " +
          fonts + " >>",
      "BT /F1 11 Tf 4 14 Td (Mina Murray) Tj ET"));
  const std::filesystem::path input = dir.write(
      "pattern.pdf",
      testing::buildSimpleDocument(
          b, {testing::SimplePage{"BT /F1 12 Tf 72 700 Td (See the stamp below.) Tj ET "
                                  "q /Pattern cs /P1 scn 72 500 300 80 re f Q",
                                  "<< " + fonts + " /Pattern << /P1 " + pattern + " >> >>",
                                  "[0 0 612 792]"}}));
  const TermHits::TermMap terms{{0, {"Mina Murray"}}};
  PipelineEngines engines = PipelineEngines::standard();
  const CombinedPipelineResult painted =
      CombinedPipeline::run(input, nextOutput(), terms, {}, TextRedactionStyle::blackBar,
                            BarTone::black, ImageFillColor::black, false, false, engines);
  ASSERT_TRUE(painted.outputURL) << painted.record.support.reason_detail.value_or("");
  EXPECT_TRUE(painted.usedStrict);
  EXPECT_EQ(diagnostic(painted.record, "pixel_proof"), "pass");
  EXPECT_NE(diagnostic(painted.record, "pixel_proof_boxes"), "p0:0");

  // A rasterizer that knows only PDFium's hits paints nothing there: refused.
  engines.strictCombined = [](const std::filesystem::path& in, const std::filesystem::path& out,
                              const StrictRedactor::TermsByPage& pageTerms,
                              const std::vector<RegionSelection>& selections,
                              TextRedactionStyle style, BarTone tone, bool keep, double dpi,
                              const std::optional<StrictRedactor::BoxesByPage>& preset,
                              const StrictRedactor::QuadsByPage&) {
    return StrictRedactor::redactCombined(in, out, pageTerms, selections, style, tone, keep, dpi,
                                          preset);
  };
  const std::filesystem::path output = nextOutput();
  const CombinedPipelineResult unpainted =
      CombinedPipeline::run(input, output, terms, {}, TextRedactionStyle::blackBar, BarTone::black,
                            ImageFillColor::black, false, false, engines);
  EXPECT_FALSE(unpainted.outputURL);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(unpainted.record.support.reason_code, "strict_failed");
  EXPECT_EQ(diagnostic(unpainted.record, "pixel_proof_failed_pages"), "0");
}

// Released exports looked at by poppler alone.
class ReleasedExportInk : public PixelProofExport {
 protected:
  bool readingStrict = false;  // the last export went to Strict for our own reading
  void SetUp() override {
    if (!testing::haveProgram("pdftotext") || !testing::haveProgram("pdftoppm") ||
        !testing::haveProgram("qpdf")) {
      GTEST_SKIP() << "poppler-utils or qpdf missing";
    }
  }

  // Exports `input` and, when released, checks every term page with the ink check; answers
  // whether it was released. A run that is not released leaves its record and no output.
  bool exportAndLook(const std::filesystem::path& input,
                     TextRedactionStyle style,
                     bool strict,
                     const std::string& label) {
    PipelineEngines engines = PipelineEngines::standard();
    if (strict) {
      engines.combinedPass = passRequiringStrict();
    }
    const std::filesystem::path output = nextOutput();
    const CombinedPipelineResult result =
        CombinedPipeline::run(input, output, kTerms, {}, style, BarTone::black,
                              ImageFillColor::black, false, false, engines);
    if (!result.outputURL) {
      EXPECT_FALSE(std::filesystem::exists(output)) << label;
      EXPECT_TRUE(std::filesystem::exists(result.recordURL)) << label;
      return false;
    }
    // A page where our own decoding reads a term PDFium's text does not (lines PDFium takes
    // in another order on a turned page) sends the run to Strict.
    const bool reading = result.record.support.reason_code == "reading_disagreement";
    EXPECT_EQ(result.usedStrict, strict || reading) << label;
    EXPECT_EQ(
        diagnostic(result.record, result.usedStrict ? "pixel_proof" : "precision_pixel_proof"),
        "pass")
        << label;
    readingStrict = readingStrict || reading;
    for (const auto& [page, terms] : kTerms) {
      const testing::TermInkCheck check =
          testing::checkTermInk(input, output, static_cast<int>(page), terms);
      EXPECT_TRUE(check.rendered) << label << " page " << page;
      EXPECT_FALSE(check.boxes.empty()) << label << " page " << page;
      EXPECT_GT(check.ink.edges, 100) << label << " page " << page;
      // A bar may end exactly where a glyph's outline ends: a few edges of the outline (up
      // to 1.2 % here), never a shape (half a glyph of the longest term is 3.5 %).
      EXPECT_LE(check.ink.share(), 0.02)
          << label << " page " << page << ": " << check.ink.edgesLeft << " of " << check.ink.edges;
    }
    return true;
  }
};

TEST_F(ReleasedExportInk, ProducersLeaveNoGlyphInk) {
  for (const char* file : {"reportlab.pdf", "pdftex.pdf", "libreoffice.pdf", "cairo.pdf"}) {
    for (TextRedactionStyle style : {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
      for (bool strict : {false, true}) {
        const std::string label = std::string(file) + " " + std::string(rawValue(style)) +
                                  (strict ? " strict" : " precision");
        EXPECT_TRUE(exportAndLook(fixture(file), style, strict, label)) << label;
      }
    }
  }
}

TEST_F(ReleasedExportInk, TurnedPagesLeaveNoGlyphInk) {
  for (int degrees : {90, 180, 270}) {
    const std::filesystem::path turned = dir.path() / ("turned" + std::to_string(degrees) + ".pdf");
    ASSERT_EQ(testing::runCommand("qpdf --rotate=+" + std::to_string(degrees) + " " +
                                  testing::shellQuoted(fixture("pdftex.pdf").string()) + " " +
                                  testing::shellQuoted(turned.string()))
                  .exitStatus,
              0);
    for (TextRedactionStyle style : {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
      for (bool strict : {false, true}) {
        const std::string label = std::to_string(degrees) + " " + std::string(rawValue(style)) +
                                  (strict ? " strict" : " precision");
        readingStrict = false;
        EXPECT_TRUE(exportAndLook(turned, style, strict, label)) << label;
        // Turned a quarter, PDFium reads page 1's lines bottom up: "ACCT-" and "4417-2291" no
        // longer meet in its text, while our decoding still reads the term there.
        EXPECT_EQ(readingStrict, degrees == 90) << label;
      }
    }
  }
}

}  // namespace
}  // namespace velkano
