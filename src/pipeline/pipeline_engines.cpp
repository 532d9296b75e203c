#include "pipeline/pipeline_engines.h"

#include "pdf/pdfium_verifier.h"
#include "region/region_redactor.h"

namespace velkano {

const PipelineEngines& PipelineEngines::standard() {
  static const PipelineEngines engines{
      &RegionRedactor::redact,
      [](const std::filesystem::path& input, const std::filesystem::path& output,
         const std::vector<RegionSelection>& selections, TextRedactionStyle style, BarTone tone,
         bool keepAnnotationsAndForms, double dpi) {
        return StrictRedactor::redactRegions(input, output, selections, style, tone,
                                             keepAnnotationsAndForms, dpi);
      },
      &RegionVerification::verify,
      &RegionVerification::survivingCharacters,
      &PDFiumVerifier::pageTexts,
      &PDFiumVerifier::libraryError,
  };
  return engines;
}

}  // namespace velkano
