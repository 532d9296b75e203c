#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/page_geometry.h"
#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "region/image_occurrence.h"
#include "region/region_image_redactor.h"
#include "region/region_redactor.h"
#include "region/region_text_state.h"

namespace velkano {

// Steps the combined and the regions-only pass share.
struct RegionPassSteps {
  using SelectionsByPage = std::map<std::int64_t, std::vector<RegionSelection>>;

  // The selections on pages 0 ..< pageCount, grouped by page in their given order.
  static SelectionsByPage byPage(const std::vector<RegionSelection>& selections,
                                 std::int64_t pageCount);

  // The page-space polygons of a page's selections, in selection order.
  static std::vector<PagePolygon> polygons(const PageGeometry& geometry,
                                           const std::vector<RegionSelection>& selections);

  // The largest share of the crop box that one listed image covers (its placement box cut
  // to the crop box); 0 for an empty crop box.
  static double imageCoverage(const Rect& crop, const std::vector<ImageOccurrence>& images);

  // Whether a region page looks scanned, so that its whole invisible text layer goes: an
  // image under a region covers enough of it, or it has an invisible layer and hardly any
  // visible text.
  static bool clearsTextLayer(const Rect& crop,
                              const std::vector<ImageOccurrence>& images,
                              const RegionRedactor::TextTally& tally);

  // "p<page>/<name>:<reason>"
  static std::string unsupportedEntry(const UnsupportedImage& image);
  // "p<page>/inline:inline_image"
  static std::string inlineEntry(std::int64_t page);

  // Overwrites the pixels of a page's images under its regions and adds what happened to
  // the image fields of a pass result (both result types name them alike). Vector drawing
  // under a region, which no editor removes, counts like an image the redactor refused.
  // Entries of one page: refused images, then vector content, then the inline image.
  template <class Result>
  static void redactImages(QPDFDocument& document,
                           std::int64_t page,
                           const std::vector<ImageOccurrence>& images,
                           const std::vector<UnsupportedImage>& vectorContent,
                           bool inlineImage,
                           ImageFillColor fill,
                           Result& result) {
    if (!images.empty()) {
      ImageRedactionOutcome outcome = RegionImageRedactor::redact(document, images, fill);
      result.imageRedacted += outcome.redacted;
      result.imageRetainedBytes += outcome.retainedCloneBytes;
      for (const UnsupportedImage& image : outcome.unsupported) {
        result.imageOverlapPages.insert(image.pageIndex);
        result.imageUnsupported.push_back(unsupportedEntry(image));
      }
    }
    for (const UnsupportedImage& content : vectorContent) {
      result.imageOverlapPages.insert(content.pageIndex);
      result.imageUnsupported.push_back(unsupportedEntry(content));
    }
    if (inlineImage) {
      result.imageOverlapPages.insert(page);
      result.imageUnsupported.push_back(inlineEntry(page));
    }
  }

  // A page whose removed glyphs sat in a tagged sequence whose text the editor left (see
  // RegionTextEditor::StreamEdit::tagTextStayed): "p<page>/tag:properties", once per page,
  // and the page requires Strict like one with an image the redactor refused.
  template <class Result>
  static void reportTagText(std::int64_t page, Result& result) {
    std::string entry = unsupportedEntry(UnsupportedImage{page, "tag", "properties"});
    result.imageOverlapPages.insert(page);
    if (std::find(result.imageUnsupported.begin(), result.imageUnsupported.end(), entry) ==
        result.imageUnsupported.end()) {
      result.imageUnsupported.push_back(std::move(entry));
    }
  }

  static std::string decimal(std::int64_t value);

  // Gives a region page its own resources (a copy of inherited ones when it has none of its
  // own) with its own copies of every form they reach, and adds the copies to
  // `expandedForms`. Answers the page's new /Resources; absent when there are none.
  static OptHandle prepareRegionPage(QPDFDocument& document,
                                     ObjectHandle page,
                                     std::int64_t& expandedForms);

  // Scans a prepared region page's content: adds the forms it draws that no page has
  // listed yet to `work.formTasks`, redacts the images under its regions into
  // `work.result`, and answers whether the page's whole invisible text layer goes.
  template <class Work>
  static bool scanRegionPage(QPDFDocument& document,
                             std::int64_t page,
                             const std::vector<ObjectHandle>& streams,
                             OptHandle resources,
                             const std::vector<PagePolygon>& polygons,
                             const Rect& crop,
                             ImageFillColor fill,
                             Work& work) {
    RegionTextState scanState = RegionTextState::initial();
    std::vector<RegionRedactor::FormTask> tasks;
    std::vector<ImageOccurrence> images;
    bool inlineImage = false;
    RegionRedactor::TextTally tally;
    std::vector<UnsupportedImage> vectorContent;
    RegionRedactor::scanPageContent(document, streams, resources, polygons, page, scanState, 0, {},
                                    tasks, images, inlineImage, tally, vectorContent);
    bool clears = clearsTextLayer(crop, images, tally);
    for (RegionRedactor::FormTask& task : tasks) {
      if (work.takenFormKeys.insert(task.key).second) {
        work.formTasks.push_back(std::move(task));
      }
    }
    redactImages(document, page, images, vectorContent, inlineImage, fill, work.result);
    return clears;
  }

  // One warning of a pass: raised when `holds`, and then Strict is required when
  // `forcesStrict`.
  struct WarningRule {
    bool holds;
    const char* code;
    bool forcesStrict;
  };
  // Adds the codes of the rules that hold, in rule order, to a pass result's warnings.
  template <class Result, std::size_t N>
  static void raiseWarnings(const WarningRule (&rules)[N], Result& result) {
    for (const WarningRule& rule : rules) {
      if (rule.holds) {
        result.warnings.emplace_back(rule.code);
        result.requiresStrict = result.requiresStrict || rule.forcesStrict;
      }
    }
  }
};

}  // namespace velkano
