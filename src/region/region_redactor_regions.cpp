// The regions-only Precision pass: everything inside drawn regions removed, and the whole
// invisible text layer of pages that look scanned; written only when it can be vouched for.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "platform/run_progress.h"
#include "precision/page_overlay.h"
#include "precision/precision_font_optimizer.h"
#include "precision/precision_redactor.h"
#include "region/region_pass_steps.h"
#include "region/region_redactor.h"
#include "region/region_text_editor.h"
#include "region/region_text_state.h"

namespace velkano {

namespace {

struct RegionPage {
  bool clearsTextLayer = false;
  std::int64_t clearedInvisibleGlyphs = 0;
  std::vector<Rect> removedBoxes;
};

struct RegionWork {
  explicit RegionWork(const std::filesystem::path& input) : document(input) {}

  QPDFDocument document;
  std::map<std::int64_t, RegionPage> pages;  // the region pages actually edited
  std::vector<RegionRedactor::FormTask> formTasks;
  std::set<std::string> takenFormKeys;
  RegionTextEditor::FontSet matchedFonts;
  RegionTextEditor::FontMap fontsTouched;
  // Sticky across the run: invisible text that could not be removed from one stream sets it, and
  // no later stream resets it.
  bool invisibleTextStayed = false;
  bool keepAnnotations = true;
  RegionRedactionResult result;
};

// Folds the outcome of one page or form stream into the run's totals and its page's entry. The two
// "stayed" flags are merged even when the stream did not change, because text can stay behind in a
// stream from which nothing was removed.
void addEdit(RegionWork& work,
             std::int64_t pageIndex,
             RegionPage& page,
             const RegionTextEditor::StreamEdit& edit) {
  work.invisibleTextStayed = work.invisibleTextStayed || edit.unremovedInvisibleText;
  if (edit.tagTextStayed) {
    RegionPassSteps::reportTagText(pageIndex, work.result);
  }
  page.clearedInvisibleGlyphs += edit.clearedInvisibleGlyphs;
  if (edit.changed) {
    work.result.removedGlyphs += edit.removedGlyphs;
  }
}

// For one page: own form copies, the scan, the clearing decision, the images and
// the page's content streams.
void editPage(RegionWork& work,
              std::int64_t page,
              const std::vector<RegionSelection>& selections,
              ImageFillColor imageFill) {
  QPDFDocument& document = work.document;
  OptHandle handle = document.page(page);
  if (!handle) {
    return;
  }
  // A page that inherits its resources gets its own first, so that its text and images
  // under the regions are edited like any other page's.
  const OptHandle resources =
      RegionPassSteps::prepareRegionPage(document, *handle, work.result.expandedForms);
  if (!resources) {
    return;
  }

  const PageGeometry geometry = PageGeometry::read(*handle, document);
  const std::vector<PagePolygon> polygons = RegionPassSteps::polygons(geometry, selections);
  const std::vector<ObjectHandle> streams = document.pageContentStreams(*handle);

  // The entry is made once the page has proved editable, so a page that returned above gets no
  // overlay. Map references survive later insertions, so entry stays good while work is passed on.
  RegionPage& entry = work.pages[page];
  // Decided before any stream is edited, since the flag goes into each edit below and is read
  // again for this page's forms in editForms.
  entry.clearsTextLayer = RegionPassSteps::scanRegionPage(document, page, streams, resources,
                                                          polygons, geometry.crop, imageFill, work);

  // One state runs through all of the page's streams, because PDF treats them as a single content
  // stream: a font or matrix set in the first still applies to text in the second.
  RegionTextState state = RegionTextState::initial();
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = document.streamData(stream);
    if (!data) {
      continue;
    }
    RegionTextEditor::StreamEdit edit =
        RegionTextEditor::edit(*data, resources, document, polygons, state, work.matchedFonts,
                               work.fontsTouched, entry.removedBoxes, entry.clearsTextLayer);
    if (edit.changed) {
      // Stored only on a change. The data is reserialized tokens even when nothing was removed, so
      // skipping the call lets an unaffected stream keep its own bytes.
      document.replaceStreamData(stream, edit.data);
    }
    addEdit(work, page, entry, edit);
  }
}

// Every form task, edited straight into the document (each key is listed once).
void editForms(RegionWork& work) {
  for (const RegionRedactor::FormTask& task : work.formTasks) {
    std::optional<Bytes> data = work.document.streamData(task.form);
    if (!data) {
      continue;
    }
    RegionPage& entry = work.pages[task.pageIndex];
    // Forms do not share a state as page streams do: each starts from the graphics kept in its
    // task, not from where the previous form ended.
    RegionTextState state = RegionTextState::forForm(task.graphics);
    RegionTextEditor::StreamEdit edit = RegionTextEditor::edit(
        *data, task.resources, work.document, task.polygons, state, work.matchedFonts,
        work.fontsTouched, entry.removedBoxes, entry.clearsTextLayer);
    if (edit.changed) {
      work.document.replaceStreamData(task.form, edit.data);
    }
    addEdit(work, task.pageIndex, entry, edit);
  }
}

// Marks over every removed glyph, those of a cleared invisible layer included.
void drawOverlays(RegionWork& work, TextRedactionStyle textStyle, BarTone barTone) {
  if (textStyle == TextRedactionStyle::remove) {
    return;
  }
  for (const auto& [page, entry] : work.pages) {
    OptHandle handle = work.document.page(page);
    if (handle && !entry.removedBoxes.empty()) {
      PageOverlay::appendOverlay(work.document, *handle,
                                 PageOverlay::mergeRects(entry.removedBoxes), textStyle, barTone);
    }
  }
}

// The fonts, then the warnings in their fixed order and the verdict.
void decide(RegionWork& work) {
  RegionRedactionResult& result = work.result;
  // Has to run after the text edits, which fill matchedFonts, and before the file is written. A
  // non-empty outcome counts as a failed subset.
  const PrecisionFontOptimizer::Outcome outcome =
      PrecisionFontOptimizer::optimize(work.document, work.matchedFonts, work.keepAnnotations);
  const bool subsetFailed = !outcome.empty();
  const bool unreliable = RegionRedactor::hasUnreliableFont(work.fontsTouched);
  for (const auto& [page, entry] : work.pages) {
    // Being marked for clearing is not enough: a marked page with 40 cleared glyphs is listed, one
    // with 0 is not.
    if (entry.clearsTextLayer && entry.clearedInvisibleGlyphs > 0) {
      result.textLayerClearedPages.push_back(page);
    }
  }
  // The conditions are evaluated as the table is built, so the font outcome and
  // textLayerClearedPages must be complete by now. noGlyphs needs all three at once: no text
  // removed, no image redacted and no image overlap found.
  const RegionPassSteps::WarningRule rules[] = {
      {!result.imageOverlapPages.empty(), RegionWarning::imageRequiresStrict, true},
      {work.invisibleTextStayed, RegionWarning::ocrLayerUnremoved, true},
      {result.imageRedacted > 0, RegionWarning::imagePixelRedacted, false},
      {unreliable, RegionWarning::unreliableFont, true},
      {subsetFailed, RegionWarning::fontSubsetRebuild, true},
      {result.removedGlyphs == 0 && result.imageRedacted == 0 && result.imageOverlapPages.empty(),
       RegionWarning::noGlyphs, false},
      {!result.textLayerClearedPages.empty(), RegionWarning::textLayerCleared, false},
  };
  RegionPassSteps::raiseWarnings(rules, result);
}

}  // namespace

RegionRedactionResult RegionRedactor::redact(const std::filesystem::path& input,
                                             const std::filesystem::path& output,
                                             const std::vector<RegionSelection>& selections,
                                             TextRedactionStyle textStyle,
                                             BarTone barTone,
                                             ImageFillColor imageFill,
                                             bool keepAnnotationsAndForms) {
  RegionWork work(input);
  work.keepAnnotations = keepAnnotationsAndForms;
  const std::int64_t pageCount = work.document.pageCount();
  if (pageCount < 1) {
    throw RegionRedactorError::noPages();
  }
  // Unusable selections are dropped without an error; the call fails only if none is left, so one
  // good region out of three still runs.
  std::vector<RegionSelection> usable;
  for (const RegionSelection& selection : selections) {
    if (!selection.isUnusable()) {
      usable.push_back(selection);
    }
  }
  if (usable.empty()) {
    throw RegionRedactorError::emptySelection();
  }
  const auto byPage = RegionPassSteps::byPage(usable, pageCount);
  std::int64_t done = 0;
  for (const auto& [page, list] : byPage) {
    RunProgress::page(++done, static_cast<std::int64_t>(byPage.size()));
    editPage(work, page, list, imageFill);
  }
  // The order of these three calls matters. Forms need the clearing decision of their page,
  // overlays need the boxes from pages and forms alike, and decide needs the final glyph counts
  // and fonts.
  editForms(work);
  drawOverlays(work, textStyle, barTone);
  decide(work);

  RegionRedactionResult& result = work.result;
  result.matchedFonts.insert(work.matchedFonts.begin(), work.matchedFonts.end());
  // When strict handling is required no output is written, yet the result is still returned with
  // its warnings. A caller must check requiresStrict before looking for the file.
  if (!result.requiresStrict) {
    PrecisionRedactor::scrub(work.document, keepAnnotationsAndForms);
    work.document.write(output);  // synced; never a partial file at a name
  }
  result.pageCount = work.document.pageCount();
  return result;
}

}  // namespace velkano
