#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pipeline/pipeline_engines.h"

namespace velkano {

// What the pages no mark touches must read in an output. Every output is scrubbed, and the
// scrub cuts optional content (layers) out of every page and form stream, visible or not;
// so those pages are compared with the input as that strip leaves it, not with the input
// itself. For an input without optional content the baseline is the input's page texts.
struct UnmarkedBaseline {
  std::vector<std::string> texts;           // one per page
  std::vector<std::int64_t> strippedPages;  // 0-based pages whose drawing lost a layer section
  std::int64_t layers = 0;                  // optional-content groups the input declares

  // Whether the outputs lose layers: the input declares some or draws some sections.
  bool layersRemoved() const { return layers > 0 || !strippedPages.empty(); }
  // "layers=<groups>; pages=<1-based pages that lost a section, joined with ",">".
  std::string layersText() const;
  // Adds "layers_removed" with layersText() to a record's diagnostics when layers go.
  void addTo(std::map<std::string, std::string>& diagnostics) const;

  // Strips a copy of `input` in memory with the scrub's own stripping; when that removed a
  // section, writes the copy to a file without a name in `folder` (the output's, so the
  // input's content goes nowhere else), reads its page texts once with `pageTexts` and
  // drops it. `inputTexts` are the input's page texts, the baseline when nothing was
  // stripped or the copy cannot be made (then every layer page reads as changed, the safe
  // side). Never fails.
  static UnmarkedBaseline read(const std::filesystem::path& input,
                               const std::vector<std::string>& inputTexts,
                               const std::filesystem::path& folder,
                               const PipelineEngines::PageTexts& pageTexts);
};

}  // namespace velkano
