#include <charconv>
#include <set>

#include "pipeline/combined_pipeline.h"

namespace velkano {

namespace {

std::string decimal(std::int64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) {
      text += ',';
    }
    text += item;
  }
  return text;
}

}  // namespace

CombinedPipeline::Diagnostics CombinedPipeline::recordParameters(const RecordParameters& p) {
  std::vector<std::string> pages;
  for (std::int64_t page : p.termPages) {
    pages.push_back(decimal(page + 1));
  }
  Diagnostics d;
  d["pipeline"] = p.pipeline;
  d["text_layer"] = "terms=" + decimal(static_cast<std::int64_t>(p.terms.size())) +
                    "; pages=" + joined(pages) + "; hits_before=" + decimal(p.hitsBefore) +
                    "; hits_after=" + decimal(p.hitsAfter);
  d["pixel_layer"] = "regions=" + decimal(static_cast<std::int64_t>(p.selections.size())) +
                     "; chars_in_selections=" + decimal(p.charactersBefore) +
                     "; images=" + decimal(p.imagesRedacted) + "; fill=" +
                     std::string(rawValue(p.imageFill));
  d["removed_glyphs"] = decimal(p.removedGlyphs);
  d["form_replacements"] = decimal(p.formReplacements);
  d["document_writes"] = decimal(p.documentWrites);
  d["stream_replacements"] = decimal(p.streamReplacements);
  d["overlay_boxes"] = decimal(p.overlayBoxes);
  d["image_unsupported"] = joined(p.unsupportedImages);
  d["image_retained_bytes"] = decimal(p.retainedImageBytes);
  d["warnings"] = joined(p.warnings);
  d["term_check"] = "hits_after=" + decimal(p.hitsAfter);
  d["region_check"] = "chars_in_selection=" + decimal(p.charactersAfter);
  d["text_style"] = std::string(rawValue(p.textStyle));
  d["image_style"] = std::string(rawValue(ImageRedactionStyle::solidFill));
  d["image_fill"] = std::string(rawValue(p.imageFill));
  return d;
}

}  // namespace velkano
