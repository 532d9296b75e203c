#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "raster/strict_redactor.h"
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

  RegionPass regionPass;
  StrictRegions strictRegions;
  RegionCheck regionCheck;
  SurvivingCharacters survivingCharacters;
  PageTexts pageTexts;
  LibraryError libraryError;

  // The real engines.
  static const PipelineEngines& standard();
};

}  // namespace velkano
