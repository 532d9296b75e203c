#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/object_id.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "region/image_occurrence.h"
#include "region/region_redaction_results.h"
#include "region/region_text_editor.h"
#include "region/region_text_state.h"

namespace velkano {

// The region passes and their preparatory steps on one region page.
struct RegionRedactor {
  // One form to be edited on a region page.
  struct FormTask {
    ObjectHandle form = 0;  // the form stream (after expansion, the page's own copy)
    // The form's own /Resources, else the resources in force where it was drawn.
    OptHandle resources;
    // The graphics values at the Do that draws it, with ctm = the form's /Matrix x that ctm.
    RegionTextState::Graphics graphics;
    std::vector<PagePolygon> polygons;  // all region polygons of the page
    std::string key;                    // formKey(): one key per form object
    std::int64_t pageIndex = 0;
  };

  // The page's text count.
  struct TextTally {
    std::int64_t visibleTextRuns = 0;    // show operators in a visible render mode
    std::int64_t visibleTextBytes = 0;   // string bytes they show
    bool hasInvisibleTextLayer = false;  // non-empty text drawn in render mode 3 or 7
    friend bool operator==(const TextTally&, const TextTally&) = default;
  };

  // Copied form ObjectID -> its copy on this page. Start one empty map per page.
  using FormsMap = std::map<ObjectID, ObjectHandle>;

  // Scan results are listed down to this many levels of nested forms; content below it is
  // not walked (and is reported, see scanPageContent).
  static constexpr std::int64_t maxScanDepth = 31;
  // Forms nested deeper than this are not copied by expandForms.
  static constexpr std::int64_t maxExpansionDepth = 64;

  // A new direct resource dictionary for a region page: every category dictionary copied
  // (values shared), every Form XObject the resources reach replaced by a copy with decoded,
  // unfiltered data and resources of its own, recursively. The caller stores the answer as
  // the page's /Resources and adds what `expandedCount` gained to its total. Cycles end at
  // the forms map; chains of distinct forms deeper than maxExpansionDepth keep the original
  // (uncopied) forms below that depth. Never fails.
  static ObjectHandle expandForms(QPDFDocument& document,
                                  ObjectHandle resources,
                                  FormsMap& forms,
                                  std::int64_t& expandedCount);

  // The page's own /Resources dictionary. A page that has none of its own (it inherits them
  // from the page tree, or has none at all) first gets its own copy: a new direct dictionary
  // with the inherited entries (values shared), or an empty one, set on the page. Call before
  // expandForms. Never fails; answers none only for a handle that is not a dictionary.
  static OptHandle ownResources(QPDFDocument& document, ObjectHandle page);

  // Walks the page streams `contents` (and every form they draw) with a light interpreter
  // of the graphics state and lists what the passes must edit besides the page streams: a
  // form task per form drawn, every image whose placement touches a polygon, whether an
  // inline image occurs, and the page's text tally. Changes nothing; never fails.
  //
  // `vectorContent` receives what no editor can remove: vector drawing whose painted box
  // touches a region. One entry per page and kind, as an unsupported image named "vector"
  // with reason "path" (path painting), "shading" (sh) or "pattern" (a fill or stroke in a
  // Pattern colour space), and one named "form" with reason "nesting_too_deep" when forms
  // nested below maxScanDepth were not walked. The passes treat each entry like an image
  // the image redactor refused ("p<page>/vector:path"): the page joins the image-overlap
  // pages and Strict is required.
  //
  // The passes call it once per region page with the page's content streams, the page's
  // new resource dictionary, the page's polygons, RegionTextState::initial(), depth 0, an
  // empty visited set, empty lists, false and a zero tally; it calls itself for forms.
  static void scanPageContent(const QPDFDocument& document,
                              const std::vector<ObjectHandle>& contents,
                              OptHandle resources,
                              const std::vector<PagePolygon>& polygons,
                              std::int64_t pageIndex,
                              RegionTextState& state,
                              std::int64_t depth,
                              std::set<std::string> visited,
                              std::vector<FormTask>& formTasks,
                              std::vector<ImageOccurrence>& images,
                              bool& inlineImage,
                              TextTally& tally,
                              std::vector<UnsupportedImage>& vectorContent);

  // Whether the unit square mapped through `ctm` has a bounding box that touches one of the
  // polygons. No polygons, or a box of zero width or height: false.
  static bool imageTouchesPolygons(const AffineTransform& ctm,
                                   const std::vector<PagePolygon>& polygons);

  // "indirect(<num>, <gen>)-a,b,c,d,e,f" or "direct(<handle>)-..." with the form's own
  // /Matrix: every drawing of one form object gives the same key.
  static std::string formKey(const QPDFDocument& document, ObjectHandle form);

  // --- The Precision passes (region_redactor_combined.cpp, region_redactor_regions.cpp) ---

  using CombinedRedactionResult = velkano::CombinedRedactionResult;

  // Terms (page -> texts) and regions removed in one pass. Writes `output` once, at the end,
  // only when requiresStrict is false. Throws RegionRedactorError and QPDFError.
  static CombinedRedactionResult redactCombined(
      const std::filesystem::path& input,
      const std::filesystem::path& output,
      const std::map<std::int64_t, std::vector<std::string>>& pageTerms,
      const std::vector<RegionSelection>& selections,
      TextRedactionStyle textStyle,
      BarTone barTone,
      ImageFillColor imageFill,
      bool keepAnnotationsAndForms);

  // Regions alone. Writes `output` once, at the end, only when requiresStrict is false.
  // Throws RegionRedactorError and QPDFError.
  static RegionRedactionResult redact(const std::filesystem::path& input,
                                      const std::filesystem::path& output,
                                      const std::vector<RegionSelection>& selections,
                                      TextRedactionStyle textStyle,
                                      BarTone barTone,
                                      ImageFillColor imageFill,
                                      bool keepAnnotationsAndForms);

  // A composite font whose Unicode mapping is not reliable lost glyphs inside a region.
  static bool hasUnreliableFont(const RegionTextEditor::FontMap& fontsTouched);
  // Whether the page's PDFium text holds one of the terms (the term matcher, lines wrapped).
  static bool pageTextContainsTerm(const std::vector<std::string>& terms,
                                   const std::vector<std::string>& pageTexts,
                                   std::int64_t page);
};

}  // namespace velkano
