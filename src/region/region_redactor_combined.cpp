// The combined Precision pass: search terms and drawn regions removed in one open document,
// which is written only when the result can be vouched for.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/residue_check.h"
#include "analysis/term_search.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "platform/run_progress.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"
#include "precision/page_overlay.h"
#include "precision/precision_font_optimizer.h"
#include "precision/precision_redactor.h"
#include "precision/properties_copies.h"
#include "region/region_pass_steps.h"
#include "region/region_redactor.h"

#include "analysis/residue_check.h"
#include "region/region_text_editor.h"
#include "region/region_text_state.h"

namespace velkano {

namespace {

struct PageWork {
  std::int64_t index = 0;
  OptHandle handle;  // absent: skipped by every stage
  bool regionPage = false;
  OptHandle resources;
  std::vector<RegionSelection> selections;
  std::vector<PagePolygon> polygons;
  std::vector<std::string> terms;
  bool clearsTextLayer = false;
  std::int64_t clearedInvisibleGlyphs = 0;
  std::vector<Rect> removedBoxes;
};

struct FormEdit {
  ObjectHandle form = 0;
  Bytes data;
  bool changed = false;
  OptHandle termResources;     // the resources its terms were applied with
  std::int64_t termPage = -1;  // the page whose terms they were
};

struct CombinedWork {
  explicit CombinedWork(const std::filesystem::path& input)
      : document(input), propertiesCopies(document) {}

  QPDFDocument document;
  PropertiesCopies propertiesCopies;
  std::map<std::int64_t, PageWork> pages;  // the sorted list of pages
  std::vector<RegionRedactor::FormTask> formTasks;
  std::set<std::string> takenFormKeys;
  std::map<ObjectID, FormEdit> formEdits;
  std::set<ObjectID> termsApplied;
  ContentEditor::FontSet matchedFonts;
  // The term edits change no font, so every stream's scope shares the decoders read once.
  FontScope::SharedDecoders termDecoders;
  RegionTextEditor::FontMap fontsTouched;
  bool textStyleFlag = false;
  bool invisibleTextStayed = false;
  bool keepAnnotations = true;
  CombinedRedactionResult result;
};

// The region pages and term pages on existing pages.
void selectPages(CombinedWork& work,
                 const std::map<std::int64_t, std::vector<std::string>>& pageTerms,
                 const std::vector<RegionSelection>& selections) {
  const std::int64_t pageCount = work.document.pageCount();
  if (pageCount < 1) {
    throw RegionRedactorError::noPages();
  }
  std::vector<RegionSelection> usable;
  for (const RegionSelection& selection : selections) {
    if (selection.included && !selection.isUnusable()) {
      usable.push_back(selection);
    }
  }
  for (auto& [page, list] : RegionPassSteps::byPage(usable, pageCount)) {
    PageWork& entry = work.pages[page];
    entry.index = page;
    entry.regionPage = true;
    entry.selections = std::move(list);
  }
  for (const auto& [page, terms] : pageTerms) {
    if (page < 0 || page >= pageCount) {
      continue;
    }
    std::vector<std::string> kept;
    std::copy_if(terms.begin(), terms.end(), std::back_inserter(kept),
                 [](const std::string& term) { return !term.empty(); });
    if (!kept.empty()) {
      PageWork& entry = work.pages[page];
      entry.index = page;
      entry.terms = std::move(kept);
    }
  }
  if (work.pages.empty()) {
    throw RegionRedactorError::emptySelection();
  }
  for (auto& [page, entry] : work.pages) {
    entry.handle = work.document.page(page);
  }
}

// Own form copies, the content scan and the image pixels of every region page.
void prepareRegionPages(CombinedWork& work, ImageFillColor imageFill) {
  QPDFDocument& document = work.document;
  for (auto& [page, entry] : work.pages) {
    if (!entry.handle) {
      continue;
    }
    const ObjectHandle handle = *entry.handle;
    // Term-only pages get resources of their own, inherited ones too, when what they share
    // is made private before the term edits.
    if (!entry.regionPage) {
      entry.resources = document.get(handle, "/Resources");
      continue;
    }
    // A region page that inherits its resources gets its own first, so that its text and
    // images under the regions are edited like any other page's.
    entry.resources =
        RegionPassSteps::prepareRegionPage(document, handle, work.result.expandedForms);
    if (!entry.resources) {
      continue;
    }

    const PageGeometry geometry = PageGeometry::read(handle, document);
    entry.polygons = RegionPassSteps::polygons(geometry, entry.selections);

    // A scanned page loses its whole invisible layer, as in the regions-only pass: OCR words
    // set a little off their pixels would otherwise survive beside the region.
    entry.clearsTextLayer = RegionPassSteps::scanRegionPage(
        document, page, document.pageContentStreams(handle), entry.resources, entry.polygons,
        geometry.crop, imageFill, work);
  }
}

// Term-only pages get their own copies of what they share before the term edits.
void unshareTermOnlyPages(CombinedWork& work) {
  std::vector<std::int64_t> termOnly;
  for (const auto& [page, entry] : work.pages) {
    if (!entry.regionPage && entry.handle) {
      termOnly.push_back(page);
    }
  }
  if (termOnly.empty()) {
    return;
  }
  PrecisionRedactor::unshareForms(work.document, termOnly);
  for (std::int64_t page : termOnly) {
    PageWork& entry = work.pages[page];
    entry.resources = work.document.get(*entry.handle, "/Resources");
  }
}

// Every term in order, all in one walk over the stream (each term sees what the earlier
// ones removed as gone). The edits only read the document, so the fonts stay as they were
// until the font stages, and the decoders read once serve every stream and form.
bool applyTerms(CombinedWork& work,
                const std::vector<std::string>& terms,
                OptHandle resources,
                Bytes& data) {
  FontScope scope(work.document, resources, &work.termDecoders);
  return ContentEditor::editTerms(data, terms, scope, work.matchedFonts,
                                  work.propertiesCopies.forResources(resources));
}

// Runs the region editor over `data` for one page and adds what it removed.
bool applyRegions(CombinedWork& work,
                  PageWork& entry,
                  OptHandle resources,
                  const std::vector<PagePolygon>& polygons,
                  RegionTextState& state,
                  Bytes& data) {
  RegionTextEditor::StreamEdit edit =
      RegionTextEditor::edit(data, resources, work.document, polygons, state, work.matchedFonts,
                             work.fontsTouched, entry.removedBoxes, entry.clearsTextLayer);
  work.invisibleTextStayed = work.invisibleTextStayed || edit.unremovedInvisibleText;
  if (edit.tagTextStayed) {
    RegionPassSteps::reportTagText(entry.index, work.result);
  }
  entry.clearedInvisibleGlyphs += edit.clearedInvisibleGlyphs;
  if (!edit.changed) {
    return false;
  }
  data = std::move(edit.data);
  work.result.removedGlyphs += edit.removedGlyphs;
  return true;
}

// Every content stream of every page, terms first (all the page's streams as one,
// so that a term may run on from one stream into the next), then the regions.
void editPageStreams(CombinedWork& work) {
  std::int64_t done = 0;
  for (auto& [page, entry] : work.pages) {
    RunProgress::page(++done, static_cast<std::int64_t>(work.pages.size()));
    if (!entry.handle) {
      continue;
    }
    std::vector<ObjectHandle> streams;
    std::vector<Bytes> data;
    for (ObjectHandle stream : work.document.pageContentStreams(*entry.handle)) {
      if (std::optional<Bytes> bytes = work.document.streamData(stream)) {
        streams.push_back(stream);
        data.push_back(std::move(*bytes));
      }
    }
    std::vector<bool> changed(data.size(), false);
    if (!entry.terms.empty() && !data.empty()) {
      FontScope scope(work.document, entry.resources, &work.termDecoders);
      changed = ContentEditor::editPageTerms(data, entry.terms, scope, work.matchedFonts,
                                             work.propertiesCopies.forResources(entry.resources));
    }
    RegionTextState state = RegionTextState::initial();
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (entry.regionPage) {
        changed[i] = applyRegions(work, entry, entry.resources, entry.polygons, state, data[i]) ||
                     changed[i];
      }
      if (changed[i]) {
        work.document.replaceStreamData(streams[i], data[i]);
        work.result.streamReplacements += 1;
        work.result.streamReplacementsByPage[page] += 1;
      }
    }
  }
}

// The form's working entry, made from its stream data on first need; null when unreadable.
FormEdit* formEdit(CombinedWork& work, ObjectHandle form) {
  const ObjectID id = work.document.objectID(form);
  auto found = work.formEdits.find(id);
  if (found != work.formEdits.end()) {
    return &found->second;
  }
  std::optional<Bytes> data = work.document.streamData(form);
  if (!data) {
    return nullptr;
  }
  return &work.formEdits.emplace(id, FormEdit{form, std::move(*data), false, std::nullopt, -1})
              .first->second;
}

// The forms region pages draw, each once: terms of its page, then the regions.
void editRegionForms(CombinedWork& work) {
  for (const RegionRedactor::FormTask& task : work.formTasks) {
    FormEdit* edit = formEdit(work, task.form);
    auto owner = work.pages.find(task.pageIndex);
    if (edit == nullptr || owner == work.pages.end()) {
      continue;
    }
    PageWork& entry = owner->second;
    if (!entry.terms.empty() &&
        work.termsApplied.insert(work.document.objectID(task.form)).second) {
      edit->changed = applyTerms(work, entry.terms, task.resources, edit->data) || edit->changed;
      edit->termResources = task.resources;
      edit->termPage = task.pageIndex;
    }
    RegionTextState state = RegionTextState::forForm(task.graphics);
    edit->changed = applyRegions(work, entry, task.resources, task.polygons, state, edit->data) ||
                    edit->changed;
  }
}

// The forms term-only pages name themselves (not the forms those draw).
void editTermOnlyForms(CombinedWork& work) {
  for (auto& [page, entry] : work.pages) {
    if (entry.regionPage || !entry.handle) {
      continue;
    }
    for (const auto& [name, form] : work.document.pageFormXObjects(*entry.handle)) {
      FormEdit* edit = formEdit(work, form);
      if (edit == nullptr || !work.termsApplied.insert(work.document.objectID(form)).second) {
        continue;
      }
      OptHandle resources = work.document.get(form, "/Resources");
      if (!resources) {
        resources = entry.resources;
      }
      edit->changed = applyTerms(work, entry.terms, resources, edit->data) || edit->changed;
      edit->termResources = resources;
      edit->termPage = page;
    }
  }
}

// The marked-content properties the term edits replaced by copies without text, removed
// where nothing names them any more. Applied with the handles the edits used: a page's
// streams with the forms edited with its resources, then each other form with its page's
// streams (which may name the same dictionary under another handle).
void pruneCopiedProperties(CombinedWork& work) {
  std::set<ObjectID> withPageResources;
  for (const auto& [page, entry] : work.pages) {
    if (!entry.handle || entry.terms.empty()) {
      continue;
    }
    std::vector<ObjectHandle> streams = work.document.pageContentStreams(*entry.handle);
    for (const auto& [id, edit] : work.formEdits) {
      if (edit.termResources && entry.resources && *edit.termResources == *entry.resources) {
        streams.push_back(edit.form);
        withPageResources.insert(id);
      }
    }
    work.propertiesCopies.pruneOriginals(entry.resources, streams);
  }
  for (const auto& [id, edit] : work.formEdits) {
    if (withPageResources.contains(id) || !edit.termResources) {
      continue;
    }
    std::vector<ObjectHandle> streams{edit.form};
    const auto owner = work.pages.find(edit.termPage);
    if (owner != work.pages.end() && owner->second.handle) {
      const std::vector<ObjectHandle> page =
          work.document.pageContentStreams(*owner->second.handle);
      streams.insert(streams.end(), page.begin(), page.end());
    }
    work.propertiesCopies.pruneOriginals(edit.termResources, streams);
  }
}

// Changed forms written back once each, then unused fonts pruned.
void writeFormsAndPruneFonts(CombinedWork& work) {
  QPDFDocument& document = work.document;
  for (const auto& [id, edit] : work.formEdits) {
    if (edit.changed) {
      document.replaceStreamData(edit.form, edit.data);
      work.result.formReplacements += 1;
    }
  }
  for (const auto& [page, entry] : work.pages) {
    if (entry.handle) {
      PrecisionRedactor::pruneUnusedFonts(document, document.get(*entry.handle, "/Resources"),
                                          document.pageContentStreams(*entry.handle));
    }
  }
  for (const auto& [id, edit] : work.formEdits) {
    PrecisionRedactor::pruneUnusedFonts(document, document.get(edit.form, "/Resources"),
                                        {edit.form});
  }
  pruneCopiedProperties(work);
}

// The marks of a term page's matches in the input, from that page's PDFium boxes (turned
// text marked along its baselines); sets the text-style flag when a term is in the page's text
// but has no box to mark.
PageOverlay::RunMarks termMarksOfPage(CombinedWork& work,
                                      const PageWork& entry,
                                      const std::string& text,
                                      const std::vector<PDFCharBox>& pageBoxes) {
  PageOverlay::RunMarks marks;
  for (const std::vector<PDFCharBox>& run : PageOverlay::matchRuns(entry.terms, pageBoxes)) {
    PageOverlay::RunMarks lines = PageOverlay::runMarks(run, pageBoxes);
    marks.rects.insert(marks.rects.end(), lines.rects.begin(), lines.rects.end());
    marks.quads.insert(marks.quads.end(), lines.quads.begin(), lines.quads.end());
  }
  if (marks.rects.empty() && marks.quads.empty() &&
      RegionRedactor::pageTextContainsTerm(entry.terms, {text}, 0)) {
    work.textStyleFlag = true;
  }
  return marks;
}

// Bars or outlines over the term matches (from the input's PDFium boxes) and over
// the glyphs removed inside regions.
void drawOverlays(CombinedWork& work,
                  const std::filesystem::path& input,
                  TextRedactionStyle textStyle,
                  BarTone barTone) {
  if (textStyle == TextRedactionStyle::remove) {
    return;
  }
  const bool anyTerms = std::any_of(work.pages.begin(), work.pages.end(),
                                    [](const auto& item) { return !item.second.terms.empty(); });
  // Without PDFium no term can be marked, so the requested style cannot be vouched for.
  if (anyTerms && !PDFiumVerifier::libraryError().empty()) {
    work.textStyleFlag = true;
  }
  std::vector<std::int64_t> termPages;
  for (const auto& [page, entry] : work.pages) {
    if (entry.handle && !entry.terms.empty()) {
      termPages.push_back(page);
    }
  }
  // The input (which the pass never changes) is read once, term pages only, one page's
  // boxes at a time; pages PDFium does not have get no term marks.
  std::map<std::int64_t, PageOverlay::RunMarks> termMarks;
  if (!termPages.empty()) {
    PDFiumVerifier::visitPages(
        input, termPages,
        [&](std::int64_t page, const std::string& text, const std::vector<PDFCharBox>& pageBoxes) {
          termMarks[page] = termMarksOfPage(work, work.pages.at(page), text, pageBoxes);
        });
  }
  for (auto& [page, entry] : work.pages) {
    if (!entry.handle) {
      continue;
    }
    PageOverlay::RunMarks marks;
    if (auto found = termMarks.find(page); found != termMarks.end()) {
      marks = std::move(found->second);
    }
    std::vector<Rect> merged = PageOverlay::mergeRects(entry.removedBoxes);
    marks.rects.insert(marks.rects.end(), merged.begin(), merged.end());
    if (!marks.rects.empty() || !marks.quads.empty()) {
      work.result.overlayBoxes += PageOverlay::appendOverlay(
          work.document, *entry.handle, marks.rects, marks.quads, textStyle, barTone);
    }
  }
}

// The fonts, then the warnings in their fixed order and the verdict.
void decide(CombinedWork& work) {
  CombinedRedactionResult& result = work.result;
  const PrecisionFontOptimizer::Outcome outcome =
      PrecisionFontOptimizer::optimize(work.document, work.matchedFonts, work.keepAnnotations);
  const bool subsetFailed = !outcome.empty();
  const bool unreliable = RegionRedactor::hasUnreliableFont(work.fontsTouched);
  bool anyTermPage = false;
  std::set<ResidueCheck::DrawnKind> hidden;
  for (const auto& [page, entry] : work.pages) {
    if (entry.handle && !entry.terms.empty()) {
      const std::set<ResidueCheck::DrawnKind> kinds =
          ResidueCheck::kindsSpellingTerms(work.document, *entry.handle, entry.terms);
      hidden.insert(kinds.begin(), kinds.end());
    }
    if (entry.clearsTextLayer && entry.clearedInvisibleGlyphs > 0) {
      result.textLayerClearedPages.push_back(page);
    }
    anyTermPage = anyTermPage || !entry.terms.empty();
  }
  const RegionPassSteps::WarningRule rules[] = {
      {!result.imageOverlapPages.empty(), RegionWarning::imageRequiresStrict, true},
      {work.invisibleTextStayed, RegionWarning::ocrLayerUnremoved, true},
      {result.imageRedacted > 0, RegionWarning::imagePixelRedacted, false},
      {unreliable, RegionWarning::unreliableFont, true},
      {subsetFailed, RegionWarning::fontSubsetRebuild, true},
      {work.textStyleFlag, RegionWarning::textStyle, true},
      {result.removedGlyphs == 0 && result.imageRedacted == 0 && result.imageOverlapPages.empty() &&
           !anyTermPage,
       RegionWarning::noGlyphs, false},
      {!result.textLayerClearedPages.empty(), RegionWarning::textLayerCleared, false},
      {hidden.contains(ResidueCheck::DrawnKind::pattern), RegionWarning::patternText, true},
      {hidden.contains(ResidueCheck::DrawnKind::type3Procedure), RegionWarning::type3ProcedureText,
       true},
  };
  RegionPassSteps::raiseWarnings(rules, result);
}

}  // namespace

CombinedRedactionResult RegionRedactor::redactCombined(
    const std::filesystem::path& input,
    const std::filesystem::path& output,
    const std::map<std::int64_t, std::vector<std::string>>& pageTerms,
    const std::vector<RegionSelection>& selections,
    TextRedactionStyle textStyle,
    BarTone barTone,
    ImageFillColor imageFill,
    bool keepAnnotationsAndForms) {
  CombinedWork work(input);
  work.keepAnnotations = keepAnnotationsAndForms;
  selectPages(work, pageTerms, selections);
  prepareRegionPages(work, imageFill);
  unshareTermOnlyPages(work);
  editPageStreams(work);
  editRegionForms(work);
  editTermOnlyForms(work);
  writeFormsAndPruneFonts(work);
  drawOverlays(work, input, textStyle, barTone);
  decide(work);

  CombinedRedactionResult& result = work.result;
  if (!result.requiresStrict) {
    PrecisionRedactor::scrub(work.document, keepAnnotationsAndForms);
    work.document.write(output);  // synced; never a partial file at a name
    result.documentWrites = 1;
  }
  result.pageCount = work.document.pageCount();
  result.matchedFonts.insert(work.matchedFonts.begin(), work.matchedFonts.end());
  for (const auto& [page, entry] : work.pages) {
    if (!entry.terms.empty()) {
      result.termPages.push_back(page);
    }
  }
  return result;
}

bool RegionRedactor::hasUnreliableFont(const RegionTextEditor::FontMap& fontsTouched) {
  return std::any_of(fontsTouched.begin(), fontsTouched.end(), [](const auto& item) {
    return item.second && item.second->isType0() && !item.second->reliable();
  });
}

bool RegionRedactor::pageTextContainsTerm(const std::vector<std::string>& terms,
                                          const std::vector<std::string>& pageTexts,
                                          std::int64_t page) {
  if (terms.empty() || page < 0 || static_cast<std::size_t>(page) >= pageTexts.size()) {
    return false;
  }
  const std::string& text = pageTexts[static_cast<std::size_t>(page)];
  return std::any_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return TermSearch::contains(text, term); });
}

}  // namespace velkano
