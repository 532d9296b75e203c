/*
 * Builds the one table through which an export run reaches its real engines. Most entries point
 * straight at a static function; the lambdas pass their arguments on, and the one for the combined
 * strict pass first puts together the plan to be painted.
 */
#include "pipeline/pipeline_engines.h"

#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "raster/pixel_guard.h"
#include "region/drawn_term_areas.h"
#include "region/region_redactor.h"

namespace velkano {

const PipelineEngines& PipelineEngines::standard() {
  // Made on the first call and kept until the program ends, so the returned reference stays valid.
  // The entries are matched to the struct's fields by position: a field added or moved in the
  // header needs the same change here, or later engines land in the wrong fields.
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
      &RegionRedactor::redactCombined,
      [](const std::filesystem::path& input, const std::filesystem::path& output,
         const StrictRedactor::TermsByPage& terms, const std::vector<RegionSelection>& selections,
         TextRedactionStyle style, BarTone tone, bool keepAnnotationsAndForms, double dpi,
         const std::optional<StrictRedactor::BoxesByPage>& presetBoxes,
         const StrictRedactor::QuadsByPage& readingAreas) {
        // The places where a page draws a term PDFium does not read (pattern cells, Type 3
        // glyph procedures, glyphs only our own decoding reads as a term) are painted beside
        // the hits.
        StrictRedactor::Plan plan{terms, selections, false, presetBoxes,
                                  DrawnTermAreas::ofFile(input, terms)};
        // Adds the caller's areas to those DrawnTermAreas found, replacing none: a page with 2
        // found and 3 passed in has 5 painted.
        for (const auto& [page, areas] : readingAreas) {
          // Skipping empty lists keeps operator[] from creating an entry for a page that has no
          // area.
          if (!areas.empty()) {
            std::vector<Quad>& drawn = plan.drawnAreas[page];
            drawn.insert(drawn.end(), areas.begin(), areas.end());
          }
        }
        return StrictRedactor::rasterizePages(input, output, plan, style, tone,
                                              keepAnnotationsAndForms, dpi);
      },
      &PixelGuard::ocrPlans,
      [](const std::filesystem::path& input, const std::filesystem::path& output,
         const std::vector<OCRPixelPlan>& plans, TextRedactionStyle style,
         const PixelGuard::RegionBoxes& regionBoxes, double scale) {
        return PixelGuard::checkPixels(input, output, plans, style, regionBoxes, scale);
      },
      &CombinedPipeline::verifyOutput,
      &CombinedPipeline::residueCheck,
      &OutputProof::prove,
      &OutputProof::readInput,
      {},  // nobody is told of the file moments
      &InputReading::read,
  };
  return engines;
}

}  // namespace velkano
