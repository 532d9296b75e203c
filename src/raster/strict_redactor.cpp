/*
 * Turns chosen pages of a PDF into images with the redaction marks painted into the pixels. The
 * public entry points pack their arguments into a Plan, and rasterizePages does the work: it picks
 * the target pages, settles their bitmap sizes, has PDFium draw them one at a time, paints each
 * canvas and hands it to a spool. The spool is then opened as a second PDF, and its images replace
 * the content of the target pages in the input document. Targets, render requests and spooled
 * images are matched by position, so all three must keep the same order.
 */
#include "raster/strict_redactor.h"

#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include "pdf/pdfium_renderer.h"
#include "pdf/qpdf_document.h"
#include "platform/run_progress.h"
#include "precision/hit_glyphs.h"
#include "precision/precision_redactor.h"
#include "raster/image_page_builder.h"
#include "raster/image_spool.h"
#include "raster/shared_resources.h"

namespace velkano {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t fileSize(const std::filesystem::path& file) {
  std::error_code ec;
  // The error code overload does not throw, so a failed size lookup after the write cannot turn a
  // finished run into an error.
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// The line quadrilaterals of every hit of every term, term by term.
std::vector<Quad> termLineQuads(const std::vector<std::string>& terms,
                                const std::vector<PDFCharBox>& boxes) {
  std::vector<Quad> quads;
  for (const HitGlyphs& hit : HitGlyphs::find(terms, boxes)) {
    quads.insert(quads.end(), hit.lines.begin(), hit.lines.end());
  }
  return quads;
}

// One target page between planning and painting.
struct Target {
  std::int64_t index = 0;
  // Filled in two steps: geometry, scale, transform and selections while planning, then characters
  // and text areas once the page is drawn. After painting it is cut back to geometry and scale.
  StrictRedactor::PageInput input;
};

}  // namespace

// A page whose terms are all empty gets no entry, so it does not become a target through its
// terms. With pageCount 3, page 0 with "" and "a", page 1 with "" and page 3 with "b" leave only
// page 0 with "a".
StrictRedactor::TermsByPage StrictRedactor::usableTermsByPage(const TermsByPage& termsByPage,
                                                              std::int64_t pageCount) {
  TermsByPage usable;
  for (const auto& [page, terms] : termsByPage) {
    if (page < 0 || page >= pageCount) {
      continue;
    }
    std::vector<std::string> kept;
    for (const std::string& term : terms) {
      if (!term.empty()) {
        kept.push_back(term);
      }
    }
    if (!kept.empty()) {
      usable.emplace(page, std::move(kept));
    }
  }
  return usable;
}

// Groups the selections by page and keeps their given order within a page. With includedOnly false
// the included flag is ignored, but unusable selections and pages outside the document are still
// dropped.
std::map<std::int64_t, std::vector<RegionSelection>> StrictRedactor::selectionsWithinDocument(
    const std::vector<RegionSelection>& selections,
    std::int64_t pageCount,
    bool includedOnly) {
  std::map<std::int64_t, std::vector<RegionSelection>> byPage;
  for (const RegionSelection& selection : selections) {
    if ((includedOnly && !selection.included) || selection.isUnusable() ||
        selection.pageIndex < 0 || selection.pageIndex >= pageCount) {
      continue;
    }
    byPage[selection.pageIndex].push_back(selection);
  }
  return byPage;
}

RedactionResult StrictRedactor::redactCombined(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               const TermsByPage& termsByPage,
                                               const std::vector<RegionSelection>& selections,
                                               TextRedactionStyle style,
                                               BarTone barTone,
                                               bool keepAnnotationsAndForms,
                                               double dpi,
                                               const std::optional<BoxesByPage>& presetBoxes) {
  Plan plan{termsByPage, selections, false, presetBoxes, {}};
  return rasterizePages(input, output, plan, style, barTone, keepAnnotationsAndForms, dpi);
}

RedactionResult StrictRedactor::redactRegions(const std::filesystem::path& input,
                                              const std::filesystem::path& output,
                                              const std::vector<RegionSelection>& selections,
                                              TextRedactionStyle style,
                                              BarTone barTone,
                                              bool keepAnnotationsAndForms,
                                              double dpi) {
  // With regionsOnly set, a selection counts whatever its included flag says, and the characters
  // it touches are merged into lines apart from those of other selections.
  Plan plan{{}, selections, true, std::nullopt, {}};
  return rasterizePages(input, output, plan, style, barTone, keepAnnotationsAndForms, dpi);
}

RedactionResult StrictRedactor::rasterizePages(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               const Plan& plan,
                                               TextRedactionStyle style,
                                               BarTone barTone,
                                               bool keepAnnotationsAndForms,
                                               double dpi,
                                               StageTimes* times) {
  StageTimes ignored;
  StageTimes& stage = times != nullptr ? *times : ignored;
  // Declared so that the output document goes first, then the spool's, then the spool file.
  std::optional<ImageSpool> spool;
  std::optional<QPDFDocument> spoolDocument;
  std::optional<QPDFDocument> document;
  try {
    document.emplace(input);
  } catch (const QPDFError&) {
    throw RedactionError::unreadable();
  }
  const std::int64_t pageCount = document->pageCount();
  // Page indexes pass between qpdf, which edits the document, and PDFium, which draws it. If the
  // two disagree on the page count, an image could end up on the wrong page.
  if (PDFiumVerifier::pageCount(input) != pageCount) {
    throw RedactionError::unreadable();
  }

  const TermsByPage terms =
      plan.regionsOnly ? TermsByPage() : usableTermsByPage(plan.terms, pageCount);
  std::map<std::int64_t, std::vector<RegionSelection>> selections =
      selectionsWithinDocument(plan.selections, pageCount, !plan.regionsOnly);
  // The set removes duplicates and sorts, so targets run in ascending page order. A listed term
  // makes its page a target even without a hit there; preset boxes alone do not.
  std::set<std::int64_t> pages;
  for (const auto& entry : terms) {
    pages.insert(entry.first);
  }
  for (const auto& entry : selections) {
    pages.insert(entry.first);
  }
  for (const auto& [page, areas] : plan.drawnAreas) {
    if (page >= 0 && page < pageCount && !areas.empty()) {
      pages.insert(page);
    }
  }
  if (pages.empty()) {
    throw RedactionError::noTargetPages();
  }

  // Every page's bitmap size is settled before anything is drawn.
  const double scale = dpi / 72.0;
  std::vector<Target> targets;
  std::vector<PDFiumPageRequest> requests;
  for (std::int64_t index : pages) {
    OptHandle page = document->page(index);
    if (!page) {
      throw RedactionError::unreadable();
    }
    Target target{index, PageInput{}};
    target.input.geometry = PageGeometry::read(*page, *document);
    target.input.scale = scale;
    const Rect media = target.input.geometry.media.standardized();
    // At 144 dpi the scale is 2, so a page of 612 by 792 points needs 1224 by 1584 pixels. A page
    // without a usable size ends the run before the spool exists.
    std::optional<PixelSize> size =
        RgbaCanvas::scaledSize(media.width, media.height, scale, PixelRounding::truncate);
    if (!size) {
      throw RedactionError::writeFailed();
    }
    // Each index occurs once in the set, so its selections can be moved out.
    if (auto found = selections.find(index); found != selections.end()) {
      target.input.selections = std::move(found->second);
    }
    PDFiumPageRequest request;
    request.pageIndex = index;
    request.charBoxes = true;
    if (auto found = terms.find(index); found != terms.end()) {
      request.findTerms = found->second;
    }
    request.render = PDFiumRenderSpec{media, scale, *size};
    // The painter maps page space with the transform of this same render request, so marks land
    // where PDFium draws the glyphs.
    target.input.pageToCanvas = request.render->pageToCanvas();
    requests.push_back(std::move(request));
    targets.push_back(std::move(target));
  }

  spool.emplace(output);
  if (!spool->valid()) {
    throw RedactionError::writeFailed();
  }
  const Clock::time_point start = Clock::now();
  Clock::time_point mark = start;
  std::size_t next = 0;
  PDFiumRenderer::visitPages(input, requests, [&](PDFiumPageContent& content) {
    // mark is reset at the end of each callback, so the time between callbacks counts as
    // rendering.
    stage.render += secondsSince(mark);
    // Pages are paired with targets by arrival, so skipping a failed one would give later pages
    // the wrong marks.
    if (content.status != PDFiumPageStatus::ok || next >= targets.size()) {
      throw RedactionError::writeFailed();
    }
    Target& target = targets[next++];
    RunProgress::page(static_cast<std::int64_t>(next), static_cast<std::int64_t>(targets.size()));
    PageInput& page = target.input;
    page.charBoxes = std::move(content.charBoxes);
    page.findBoxes = std::move(content.findRects);
    const bool preset = plan.presetBoxes && plan.presetBoxes->count(target.index) > 0;
    // Preset boxes replace the term search for this page. If neither boxes nor quads result, even
    // from an empty preset list, renderCombinedPage falls back to findBoxes.
    if (preset) {
      page.textBoxes = plan.presetBoxes->at(target.index);
    } else if (auto found = terms.find(target.index); found != terms.end()) {
      page.textQuads = termLineQuads(found->second, page.charBoxes);
    }
    if (auto found = plan.drawnAreas.find(target.index); found != plan.drawnAreas.end()) {
      page.drawnAreas = found->second;
    }
    mark = Clock::now();
    if (plan.regionsOnly) {
      renderRegionPage(content.canvas, page, style, barTone);
    } else {
      renderCombinedPage(content.canvas, page, style, barTone);
    }
    stage.paint += secondsSince(mark);
    // Deflated on the spool's threads while the next pages are drawn; the canvas comes back
    // with a buffer the spool is done with.
    mark = Clock::now();
    const bool stored = spool->take(content.canvas);
    stage.encode += secondsSince(mark);
    if (!stored) {
      throw RedactionError::writeFailed();
    }
    // Nothing of the page is kept beyond its image in the spool.
    PageInput kept;
    // The geometry is needed again when the page is rebuilt around its image.
    kept.geometry = page.geometry;
    kept.scale = scale;
    page = std::move(kept);
    mark = Clock::now();
  });
  // A visit that ended early would leave targets without an image. The spool must be finished
  // before its file is opened as a PDF below.
  if (next != targets.size() || !spool->finish()) {
    throw RedactionError::writeFailed();
  }

  mark = Clock::now();
  try {
    spoolDocument.emplace(spool->path());
  } catch (const QPDFError&) {
    throw RedactionError::writeFailed();
  }
  const std::vector<ObjectHandle> images = ImagePageBuilder::spooledImages(*spoolDocument);
  // Image i belongs to target i, so a differing count would break the pairing.
  if (images.size() != targets.size()) {
    throw RedactionError::writeFailed();
  }
  // Runs before the rebuild, because it finds the shared dictionaries through the resources the
  // target pages still draw with.
  SharedResources::release(*document, pages);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The image data may still be read from the spool during the write, so spoolDocument and spool
    // stay alive until then.
    OptHandle image = document->copyForeignObject(*spoolDocument, images[i]);
    OptHandle page = document->page(targets[i].index);
    if (!image || !page) {
      throw RedactionError::writeFailed();
    }
    ImagePageBuilder::rebuild(*document, *page, *image, targets[i].input.geometry);
  }
  PrecisionRedactor::scrub(*document, keepAnnotationsAndForms);
  try {
    document->write(output);
  } catch (const QPDFError&) {
    throw RedactionError::writeFailed();
  }
  // Besides the write itself, this covers opening the spool, releasing resources, rebuilding pages
  // and scrubbing.
  stage.write += secondsSince(mark);

  RedactionResult result;
  result.pageCount = pageCount;
  result.elapsed = secondsSince(start);
  result.outputBytes = fileSize(output);
  result.inputBytes = fileSize(input);
  return result;
}

}  // namespace velkano
