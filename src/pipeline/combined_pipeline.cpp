/*
 * Checks a finished output PDF against its input: remaining hits, remaining characters in selected
 * regions, lost text, page count, geometry, file growth and leftover terms. The text a page is
 * allowed to lose is gathered from the input first, by markedLosses and then withClearedLayers,
 * and handed to verifyOutput, which visits each output page once and passes that allowance to
 * charactersLost. Nothing is kept between calls; all results travel in return values. Page indexes
 * are zero-based throughout and become one-based only for progress and for the places text.
 */
#include "pipeline/combined_pipeline.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

#include "analysis/character_tally.h"
#include "analysis/cleanup_inspector.h"
#include "pdf/pdfium_text_parts.h"
#include "pdf/text_search.h"
#include "platform/number_text.h"
#include "platform/run_progress.h"
#include "region/region_verification.h"

namespace velkano {

// Pages outside targetPages must keep equivalent text, while target pages may lose text but only
// what their terms and MarkedLoss account for. inputPageTexts is indexed by page, so it has to
// hold the input's pages in order from page 0.
OutputVerification CombinedPipeline::verifyOutput(
    const std::filesystem::path& output,
    const std::vector<std::string>& inputPageTexts,
    const std::vector<PDFPageGeometry>& inputGeometries,
    std::int64_t preflightPageCount,
    const TermHits::TermMap& termMap,
    const std::vector<RegionSelection>& selections,
    const std::vector<std::int64_t>& targetPages,
    const MarkedLosses& markedLosses) {
  OutputVerification result;
  // An unusable PDFium reads every file as empty: no page, no hit, no character.
  result.libraryError = PDFiumVerifier::libraryError();
  // Returning here leaves the other fields at their defaults, so a caller has to look at
  // libraryError before reading them.
  if (!result.libraryError.empty()) {
    return result;
  }
  const std::set<std::int64_t> targets(targetPages.begin(), targetPages.end());
  std::set<std::int64_t> regionPages;
  for (const RegionSelection& selection : selections) {
    regionPages.insert(selection.pageIndex);
  }
  const std::vector<PDFPageGeometry> outputGeometries = PDFiumVerifier::pageGeometries(output);

  bool unmarkedTextChanged = false;
  // The callback uses the boxes just for pages in regionPages, the same set given to the visitor;
  // keep the two in step.
  const std::int64_t outputPages = PDFiumVerifier::visitAllPages(
      output, regionPages,
      [&](std::int64_t page, const std::string& text, const std::vector<PDFCharBox>& boxes) {
        RunProgress::page(page + 1, preflightPageCount);
        if (auto terms = termMap.find(page); terms != termMap.end()) {
          for (const auto& [term, hits] : TermHits::occurrences(terms->second, text)) {
            result.hitsAfter += hits;
          }
        }
        if (regionPages.contains(page)) {
          for (const RegionSelection& selection : selections) {
            if (selection.pageIndex == page) {
              result.charactersAfter +=
                  RegionVerification::charactersInside(boxes, outputGeometries, selection);
            }
          }
        }
        // An output page with no input counterpart counts as changed. The opposite case, an input
        // page missing from the output, never reaches this callback and is caught by the count
        // comparison after the visit.
        if (!targets.contains(page) &&
            (static_cast<std::uint64_t>(page) >= inputPageTexts.size() ||
             !TextSearch::equivalent(inputPageTexts[static_cast<std::size_t>(page)], text))) {
          unmarkedTextChanged = true;
        }
        // A marked page keeps all its text but the marks' (a page qpdf read as nothing, or
        // an edit that went astray, would come out emptied).
        if (targets.contains(page) && static_cast<std::uint64_t>(page) < inputPageTexts.size()) {
          // A page marked only by a region has no entry in the term map, and one without recorded
          // losses none in markedLosses; both then count as empty, so the page may lose nothing on
          // that account.
          const auto terms = termMap.find(page);
          const auto loss = markedLosses.find(page);
          result.charactersLost +=
              charactersLost(inputPageTexts[static_cast<std::size_t>(page)], text,
                             terms == termMap.end() ? std::vector<std::string>() : terms->second,
                             loss == markedLosses.end() ? MarkedLoss{} : loss->second);
        }
      });
  result.pageCountMatches = outputPages == preflightPageCount;
  // A negative page count turns into a huge unsigned number here and so cannot equal the number of
  // input texts.
  result.unmarkedPagesPreserved =
      static_cast<std::uint64_t>(outputPages) == inputPageTexts.size() && !unmarkedTextChanged;
  // Without input geometries there is nothing to compare page by page, so only the number of
  // output geometries is held against the preflight count.
  result.geometryPreserved =
      inputGeometries.empty()
          ? static_cast<std::int64_t>(outputGeometries.size()) == preflightPageCount
          : inputGeometries == outputGeometries;
  return result;
}

// Starts from a tally of the input text, takes out everything the marks account for, and returns
// what is left beyond the tally of the output text. Working on tallies rather than positions means
// that text coming out in another order is not a loss.
std::int64_t CombinedPipeline::charactersLost(const std::string& before,
                                              const std::string& after,
                                              const std::vector<std::string>& terms,
                                              const MarkedLoss& loss) {
  CharacterTally kept = CharacterTally::ofUtf8(before);
  // Match positions count UTF-16 units, so the slices must be cut from this converted text and not
  // from the UTF-8 input.
  const std::u16string units = utf8ToUtf16(before);
  for (const std::string& term : terms) {
    if (term.empty()) {
      continue;
    }
    for (const TextMatch& match : TextSearch::find(units, utf8ToUtf16(term))) {
      // Removes the matched slice, not the term: for "ACCT-4417" wrapped after its hyphen, the
      // slice also holds the line break, which disappears with the match.
      kept.removeUtf8(utf16ToUtf8(std::u16string_view(units).substr(match.location, match.length)));
    }
  }
  kept.removeUtf8(loss.spelledText);
  kept.removeUtf8(loss.selectionText);
  kept.removeUtf8(loss.invisibleText);
  return kept.beyond(CharacterTally::ofUtf8(after));
}

// Both sources write into the same per-page entry but into separate fields, so neither overwrites
// the other. Each is read only if there are terms or selections to read it for.
MarkedLosses CombinedPipeline::markedLosses(const std::filesystem::path& input,
                                            const TermHits::TermMap& termMap,
                                            const std::vector<RegionSelection>& selections) {
  MarkedLosses losses;
  if (!termMap.empty()) {
    for (auto& [page, text] : PDFiumTextParts::spellingTerms(input, termMap)) {
      losses[page].spelledText = std::move(text);
    }
  }
  if (!selections.empty()) {
    for (auto& [page, text] : RegionVerification::textNearSelections(input, selections)) {
      losses[page].selectionText = std::move(text);
    }
  }
  return losses;
}

// Takes the losses by value and adds the invisible text of the cleared pages, creating an entry
// for a page that had none; the fields already filled stay as they are.
MarkedLosses CombinedPipeline::withClearedLayers(MarkedLosses losses,
                                                 const std::filesystem::path& input,
                                                 const std::vector<std::int64_t>& clearedPages) {
  if (!clearedPages.empty()) {
    for (auto& [page, text] : PDFiumTextParts::invisible(input, clearedPages)) {
      losses[page].invisibleText = std::move(text);
    }
  }
  return losses;
}

// Returns 0 when the size cannot be read or does not fit, so a result of 0 does not prove that the
// file is empty.
std::int64_t CombinedPipeline::fileSize(const std::filesystem::path& location) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(location, error);
  if (error || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) {
    return 0;
  }
  return static_cast<std::int64_t>(size);
}

// Retained image bytes are taken off the output before comparing. With 1,000,000 bytes in,
// 1,500,000 out and 200,000 retained, 1,300,000 are counted, the growth is 300,000 and the ratio
// 0.3.
SizeGuard CombinedPipeline::sizeGuard(std::int64_t inputBytes,
                                      std::int64_t outputBytes,
                                      std::int64_t retainedImageBytes) {
  SizeGuard guard;
  guard.inputBytes = inputBytes;
  guard.outputBytes = outputBytes;
  guard.retainedBytes = retainedImageBytes;
  // File sizes are far from the 64-bit range; the differences are taken in double so that
  // no operand can make them overflow.
  const double counted =
      std::max(0.0, static_cast<double>(outputBytes) - static_cast<double>(retainedImageBytes));
  const double growth = counted - static_cast<double>(inputBytes);
  guard.growth = static_cast<std::int64_t>(growth);
  // Avoids dividing by zero for an empty or unreadable input; growth is already set, but ratio and
  // tooLarge keep their defaults.
  if (inputBytes < 1) {
    return guard;
  }
  guard.ratio = growth / static_cast<double>(inputBytes);
  // Both limits must be exceeded: a tiny file can double by adding few bytes, and a huge one can
  // gain many bytes at a small ratio.
  guard.tooLarge = guard.ratio > SizeGuard::maximumRatio && growth > SizeGuard::maximumGrowthBytes;
  if (guard.tooLarge) {
    const std::string percent = NumberText::signedFixed(guard.ratio * 100, 1);
    guard.supportDetail =
        "size delta " + percent + "% (+" + NumberText::integer(guard.growth) + " bytes)";
    // Carries the percentage only, without the byte count given in supportDetail.
    guard.strictDetail = "size delta " + percent + "%";
  }
  return guard;
}

std::int64_t CombinedPipeline::containerLeaks(const std::filesystem::path& output,
                                              const std::vector<std::string>& terms) {
  return static_cast<std::int64_t>(CleanupInspector::scope(output, {}, terms).leaks.size());
}

ResidueResult CombinedPipeline::residueCheck(const std::filesystem::path& output,
                                             const TermHits::TermMap& termMap) {
  return ResidueCheck::search(output, termMap);
}

// Joins the hits with commas, each as object, place and one-based page: page 2 ends in "p3". An
// empty result means the file opened and had no hits, which "unreadable" keeps apart from a failed
// opening.
std::string CombinedPipeline::residuePlaces(const ResidueResult& residue) {
  if (!residue.opened) {
    return "unreadable";
  }
  std::string text;
  for (const ResidueHit& hit : residue.hits) {
    text += (text.empty() ? "" : ",") + hit.object + " " + hit.place;
    // A negative page marks a hit that belongs to no page, so no number is added.
    if (hit.page >= 0) {
      text += " p" + NumberText::integer(hit.page + 1);
    }
  }
  return text;
}

}  // namespace velkano
