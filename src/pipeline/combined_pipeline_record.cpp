/*
 * Turns the figures of a combined run into what its record carries: a map of diagnostics texts,
 * one check per page and, for a successful Precision run, the summary and the record itself.
 * precisionRecord drives the rest: it gathers figures from the run, the pass and the output's
 * verification, has them formatted, adds the keys of the Precision branch and hands the summary
 * and page checks to RecordWriter. The record is returned, not written; the caller releases it
 * together with the output. Pages are counted from 0 in the inputs and from 1 in the page lists of
 * the diagnostics.
 */
#include <set>

#include "pdf/engine_names.h"
#include "pipeline/combined_pipeline.h"
#include "platform/number_text.h"
#include "record/record_writer.h"

namespace velkano {

namespace {

std::string decimal(std::int64_t value) {
  return NumberText::integer(value);
}

// A comma goes in only once some text stands, so {"a", "b"} gives "a,b" and an empty list gives
// "". Commas inside an item are not escaped.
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

// Formats figures and checks nothing. With two terms, term pages {0, 4}, 7 hits before and none
// after, "text_layer" reads "terms=2; pages=1,5; hits_before=7; hits_after=0".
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
                     "; images=" + decimal(p.imagesRedacted) +
                     "; fill=" + std::string(rawValue(p.imageFill));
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
  // RecordParameters has no image style; precisionRecord puts the same constant in the summary, so
  // the two must change together.
  d["image_style"] = std::string(rawValue(ImageRedactionStyle::solidFill));
  d["image_fill"] = std::string(rawValue(p.imageFill));
  return d;
}

// Starts from the union of marked pages and looks up each page's hits and region ids, so a page
// with only terms or only selections still gets its check.
std::vector<PageCheckRecord> CombinedPipeline::pageChecks(
    const std::vector<std::string>& inputPageTexts,
    const TermHits::TermMap& termMap,
    const std::vector<RegionSelection>& selections,
    bool rasterized,
    const std::vector<std::string>& distinctTerms) {
  const std::map<std::int64_t, TermHits::CountMap> counts =
      TermHits::countsByPage(termMap, inputPageTexts);
  // emplace keeps the first entry, so a term listed twice in `distinctTerms` keeps the id of its
  // first position.
  std::map<std::string, std::string> termIds;
  for (std::size_t i = 0; i < distinctTerms.size(); ++i) {
    termIds.emplace(distinctTerms[i], RecordWriter::termId(i));
  }
  // The ids of the record's region rules, by page.
  std::map<std::int64_t, std::vector<std::string>> regionIds;
  // k counts in the order pageOrder returns, not in the caller's order. Taking k from `selections`
  // could give a page the id of another region.
  const std::vector<RegionSelection> ordered = RecordWriter::pageOrder(selections);
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    regionIds[ordered[k].pageIndex].push_back(RecordWriter::regionRule(k, ordered[k], {}).rule_id);
  }
  // The set sorts and removes duplicates: term page 3 with selections on pages 5, 0 and 3 gives
  // checks for 0, 3 and 5.
  std::set<std::int64_t> pages;
  for (const auto& [page, terms] : termMap) {
    pages.insert(page);
  }
  for (const RegionSelection& selection : selections) {
    pages.insert(selection.pageIndex);
  }

  std::vector<PageCheckRecord> checks;
  for (std::int64_t page : pages) {
    PageCheckRecord check;
    check.page = page;
    if (auto terms = termMap.find(page); terms != termMap.end()) {
      const auto pageCounts = counts.find(page);
      for (const std::string& term : terms->second) {
        PageTermRecord entry;
        auto id = termIds.find(term);
        entry.term = id != termIds.end() ? id->second : term;
        if (pageCounts != counts.end()) {
          auto hits = pageCounts->second.find(term);
          // A term the counts do not name on this page is still listed, with 0 hits.
          entry.hits = hits != pageCounts->second.end() ? hits->second : 0;
        }
        check.terms.push_back(std::move(entry));
      }
    }
    if (auto ids = regionIds.find(page); ids != regionIds.end()) {
      check.region_ids = ids->second;
    }
    check.rasterized = rasterized;
    checks.push_back(std::move(check));
  }
  return checks;
}

// For callers that do not hold the page texts. The path must be the input's, because the hits
// recorded are those before redaction.
std::vector<PageCheckRecord> CombinedPipeline::pageChecks(
    const std::filesystem::path& input,
    const TermHits::TermMap& termMap,
    const std::vector<RegionSelection>& selections,
    bool rasterized,
    const std::vector<std::string>& distinctTerms) {
  return pageChecks(PDFiumVerifier::pageTexts(input), termMap, selections, rasterized,
                    distinctTerms);
}

// Changes nothing in `run`. `now` is a parameter so that a caller can fix the record's time.
CombinedPipeline::PrecisionRecord CombinedPipeline::precisionRecord(
    const PrecisionRun& run,
    RecordWriter::Clock::time_point now) {
  const CombinedRedactionResult& pass = run.pass;
  RecordParameters parameters;
  parameters.pipeline = "precision-combined";
  parameters.terms = run.terms;
  parameters.termPages = run.termPages;
  parameters.selections = run.selections;
  parameters.hitsBefore = run.hitsBefore;
  parameters.charactersBefore = run.charactersBefore;
  parameters.removedGlyphs = pass.removedGlyphs;
  parameters.imagesRedacted = pass.imageRedacted;
  parameters.unsupportedImages = pass.imageUnsupported;
  parameters.retainedImageBytes = pass.imageRetainedBytes;
  parameters.warnings = pass.warnings;
  parameters.streamReplacements = pass.streamReplacements;
  parameters.formReplacements = pass.formReplacements;
  parameters.documentWrites = pass.documentWrites;
  parameters.overlayBoxes = pass.overlayBoxes;
  parameters.hitsAfter = run.verification.hitsAfter;
  parameters.charactersAfter = run.verification.charactersAfter;
  parameters.textStyle = run.textStyle;
  parameters.imageFill = run.imageFill;
  Diagnostics diagnostics = recordParameters(parameters);

  // Pages stand as the pass keyed them, without the +1 that "target_pages" gets: counts of 3 for
  // key 1 and 1 for key 4 give "p1:3,p4:1".
  std::string perPage;
  for (const auto& [page, count] : pass.streamReplacementsByPage) {
    perPage += (perPage.empty() ? "p" : ",p") + decimal(page) + ":" + decimal(count);
  }
  diagnostics["stream_replacements_per_page"] = perPage;
  diagnostics["form_stream_writes_once"] = "true";
  diagnostics["residue"] = "objects_searched=" + decimal(run.residueObjects);
  std::vector<std::string> targets;
  for (std::int64_t page : run.targetPages) {
    targets.push_back(decimal(page + 1));
  }
  diagnostics["target_pages"] = joined(targets);
  // insert does not overwrite, so a key already set above keeps its value.
  diagnostics.insert(run.pixelProof.begin(), run.pixelProof.end());
  run.unmarked.addTo(diagnostics);

  PrecisionRecord result;
  RedactionSummary& summary = result.summary;
  summary.mode = SupportMode::precision;
  summary.pageCount = run.preflight.pageCount;
  // The summary adds term hits and characters inside the selections: 3 hits and 40 characters give
  // 43. The diagnostics keep the two apart.
  summary.hitsBefore = run.hitsBefore + run.charactersBefore;
  summary.hitsAfter = run.verification.hitsAfter + run.verification.charactersAfter;
  summary.termHits = run.termHits;
  summary.elapsed = run.elapsed;
  summary.inputBytes = run.size.inputBytes;
  summary.outputBytes = run.size.outputBytes;
  summary.sizeCreditBytes = pass.imageRetainedBytes;
  summary.unmarkedPagesPreserved = run.verification.unmarkedPagesPreserved;
  summary.geometryPreserved = run.verification.geometryPreserved;
  summary.pdfEngine = EngineNames::precisionPass();
  summary.subsetEngine = EngineNames::subsetEngine();
  // Moved only now, since every key has to be in the map before it is handed over.
  summary.diagnostics = std::move(diagnostics);
  summary.textStyle = run.textStyle;
  summary.imageStyle = ImageRedactionStyle::solidFill;
  summary.imageFill = run.imageFill;
  // Other text styles draw no bar, so the tone stays unset for them.
  if (run.textStyle == TextRedactionStyle::blackBar) {
    summary.barTone = run.barTone;
  }

  // `false` because Precision edits the pages without rasterizing them. The page checks and the
  // record get the same run.terms, so both number the terms from one list.
  result.pageChecks = pageChecks(run.inputPageTexts, run.termMap, run.selections, false, run.terms);
  result.record = RecordWriter::combinedRecord(
      run.input, run.output, run.preflight, summary, run.terms, run.termPages, run.selections,
      run.charactersBySelection, run.targetPages, run.preflight.support,
      run.preflight.notifications, result.pageChecks, run.keepContainers, run.containerLeaks, now);
  return result;
}

}  // namespace velkano
