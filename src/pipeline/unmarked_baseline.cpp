/*
 * Works out the texts that untouched pages are compared with, by stripping optional content from
 * an in-memory copy of the input and reading the page texts again only if a page lost something.
 * The group count and the stripped pages are kept as well and end up in a record's diagnostics.
 */
#include "pipeline/unmarked_baseline.h"

#include <exception>

#include "pdf/optional_content_stripper.h"
#include "pdf/qpdf_document.h"
#include "platform/number_text.h"
#include "platform/temp_file.h"

namespace velkano {

namespace {

// Follows /OCProperties to /OCGs from the root; a missing step or a value that is no array counts
// as 0.
std::int64_t declaredLayers(const QPDFDocument& document) {
  OptHandle root = document.root();
  OptHandle properties = root ? document.get(*root, "/OCProperties") : std::nullopt;
  OptHandle groups = properties ? document.get(*properties, "/OCGs") : std::nullopt;
  return groups && document.isArray(*groups) ? document.arrayCount(*groups) : 0;
}

}  // namespace

std::string UnmarkedBaseline::layersText() const {
  std::string pages;
  for (std::int64_t page : strippedPages) {
    // Pages are stored 0-based and written 1-based: 3 layers with stripped pages {0, 2} give
    // "layers=3; pages=1,3".
    pages += (pages.empty() ? "" : ",") + NumberText::integer(page + 1);
  }
  return "layers=" + NumberText::integer(layers) + "; pages=" + pages;
}

void UnmarkedBaseline::addTo(std::map<std::string, std::string>& diagnostics) const {
  if (layersRemoved()) {
    diagnostics["layers_removed"] = layersText();
  }
}

UnmarkedBaseline UnmarkedBaseline::read(const std::filesystem::path& input,
                                        const std::vector<std::string>& inputTexts,
                                        const std::filesystem::path& folder,
                                        const PipelineEngines::PageTexts& pageTexts) {
  UnmarkedBaseline baseline;
  // Set first, so that each early return below already carries usable texts.
  baseline.texts = inputTexts;
  try {
    QPDFDocument document(input);
    // Counted before the strip changes the document, so the number is the input's own.
    baseline.layers = declaredLayers(document);
    baseline.strippedPages = OptionalContentStripper::stripDocument(document);
    // The layer count may still be above 0 here, in which case layersRemoved() holds although no
    // page lost drawing.
    if (baseline.strippedPages.empty()) {
      return baseline;
    }
    // A file without a name: nothing of the copy outlives the read, a kill included.
    const TempFile copy = TempFile::unnamedIn(folder);
    if (!copy.valid()) {
      return baseline;
    }
    document.write(copy.path());
    baseline.texts = pageTexts(copy.path());
  } catch (const std::exception&) {
    // An input qpdf cannot open or a copy that cannot be written: the input's own texts.
    baseline.texts = inputTexts;
  }
  return baseline;
}

}  // namespace velkano
