#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/residue_check.h"
#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/output_proof.h"
#include "pipeline/output_verification.h"
#include "raster/ocr_pixel_plan.h"
#include "raster/pixel_check.h"
#include "raster/strict_redactor.h"
#include "region/input_reading.h"
#include "region/region_redaction_results.h"
#include "region/region_verification.h"

namespace velkano {

// The engines an export run reaches, one entry each. `standard()` holds the real ones; a
// test copies it and replaces one entry (a pass that throws, a rasterizer that leaves text,
// a verifier that cannot load) to drive a run down a path no real document takes.
struct PipelineEngines {
  // RegionRedactor::redact: input, output, usable selections, styles, keep flag.
  using RegionPass = std::function<RegionRedactionResult(const std::filesystem::path& input,
                                                         const std::filesystem::path& output,
                                                         const std::vector<RegionSelection>&,
                                                         TextRedactionStyle,
                                                         BarTone,
                                                         ImageFillColor,
                                                         bool keepAnnotationsAndForms)>;
  // StrictRedactor::redactRegions: input, output, selections, style, tone, keep flag, dpi.
  using StrictRegions = std::function<RedactionResult(const std::filesystem::path& input,
                                                      const std::filesystem::path& output,
                                                      const std::vector<RegionSelection>&,
                                                      TextRedactionStyle,
                                                      BarTone,
                                                      bool keepAnnotationsAndForms,
                                                      double dpi)>;
  // RegionVerification::verify: input, output, selections, expected page count.
  using RegionCheck = std::function<RegionVerificationResult(const std::filesystem::path& input,
                                                             const std::filesystem::path& output,
                                                             const std::vector<RegionSelection>&,
                                                             std::int64_t expectedPageCount)>;
  // RegionVerification::survivingCharacters: file, selections.
  using SurvivingCharacters =
      std::function<RegionVerification::SurvivingCount(const std::filesystem::path& file,
                                                       const std::vector<RegionSelection>&)>;
  // PDFiumVerifier::pageTexts.
  using PageTexts = std::function<std::vector<std::string>(const std::filesystem::path& file)>;
  // PDFiumVerifier::libraryError: "" when PDFium can be used.
  using LibraryError = std::function<std::string()>;

  // RegionRedactor::redactCombined: input, output, valid term map, valid selections,
  // styles, keep flag.
  using CombinedPass = std::function<CombinedRedactionResult(
      const std::filesystem::path& input,
      const std::filesystem::path& output,
      const std::map<std::int64_t, std::vector<std::string>>& termMap,
      const std::vector<RegionSelection>&,
      TextRedactionStyle,
      BarTone,
      ImageFillColor,
      bool keepAnnotationsAndForms)>;
  // StrictRedactor::redactCombined: input, output, term map, selections, style, tone, keep
  // flag, dpi, the boxes painted in place of a page's term search, and the areas where our
  // own decoding places terms (InputReading), painted beside the hits.
  using StrictCombined =
      std::function<RedactionResult(const std::filesystem::path& input,
                                    const std::filesystem::path& output,
                                    const StrictRedactor::TermsByPage&,
                                    const std::vector<RegionSelection>&,
                                    TextRedactionStyle,
                                    BarTone,
                                    bool keepAnnotationsAndForms,
                                    double dpi,
                                    const std::optional<StrictRedactor::BoxesByPage>& presetBoxes,
                                    const StrictRedactor::QuadsByPage& readingAreas)>;
  // PixelGuard::ocrPlans: input, term map.
  using OCRPlans = std::function<std::vector<OCRPixelPlan>(
      const std::filesystem::path& input,
      const std::map<std::int64_t, std::vector<std::string>>&)>;
  // PixelGuard::checkPixels: input, output, plans, style, region boxes by page, scale.
  using CheckPixels = std::function<std::vector<PixelCheck>(
      const std::filesystem::path& input,
      const std::filesystem::path& output,
      const std::vector<OCRPixelPlan>&,
      TextRedactionStyle,
      const std::map<std::int64_t, std::vector<Rect>>& regionBoxes,
      double scale)>;
  // CombinedPipeline::verifyOutput: output, input page texts and geometries, preflight page
  // count, valid term map, valid selections, target pages, what the marked pages may lose.
  using VerifyOutput = std::function<OutputVerification(
      const std::filesystem::path& output,
      const std::vector<std::string>& inputPageTexts,
      const std::vector<PDFPageGeometry>& inputGeometries,
      std::int64_t preflightPageCount,
      const std::map<std::int64_t, std::vector<std::string>>& termMap,
      const std::vector<RegionSelection>&,
      const std::vector<std::int64_t>& targetPages,
      const MarkedLosses& markedLosses)>;

  // CombinedPipeline::residueCheck: output, valid term map.
  using ResidueSearch =
      std::function<ResidueResult(const std::filesystem::path& output,
                                  const std::map<std::int64_t, std::vector<std::string>>& termMap)>;

  // InputReading::read: input, its PDFium page texts, valid term map, distinct terms.
  using ReadingCheck = std::function<InputReading::Result(
      const std::filesystem::path& input,
      const std::vector<std::string>& pageTexts,
      const std::map<std::int64_t, std::vector<std::string>>& termMap,
      const std::vector<std::string>& terms)>;
  // OutputProof::prove: the pixel proof of an output's marks.
  using PixelProofRun = std::function<OutputProof::Outcome(const OutputProof::Request&)>;
  // OutputProof::readInput: the input's page texts with the hits' glyph boxes.
  using InputRead = std::function<OutputProof::InputRead(
      const std::filesystem::path& input,
      const std::map<std::int64_t, std::vector<std::string>>& termMap)>;

  RegionPass regionPass;
  StrictRegions strictRegions;
  RegionCheck regionCheck;
  SurvivingCharacters survivingCharacters;
  PageTexts pageTexts;
  LibraryError libraryError;
  CombinedPass combinedPass;
  StrictCombined strictCombined;
  OCRPlans ocrPlans;
  CheckPixels checkPixels;
  VerifyOutput verifyOutput;
  ResidueSearch residueCheck;
  PixelProofRun pixelProof;
  InputRead inputRead;
  // Told of the moments of a run's release of its files (RunFiles::Moment); empty in the
  // real engines. A test seam of velkano-dev, which pauses there on request.
  std::function<void(std::string_view moment)> fileMoment;
  ReadingCheck inputReading;

  // The real engines.
  static const PipelineEngines& standard();
};

}  // namespace velkano
