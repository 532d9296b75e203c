// Form expansion and the content scan of a region page.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/region_geometry.h"
#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "precision/font_scope.h"
#include "region/region_image_redactor.h"
#include "region/region_redactor.h"
#include "region/vector_content.h"

namespace velkano {

namespace {

// Whether `h` is a stream whose /Subtype is the name `subtype`.
bool isXObject(const QPDFDocument& doc, ObjectHandle h, std::string_view subtype) {
  if (!doc.isStream(h)) {
    return false;
  }
  OptHandle kind = doc.get(h, "/Subtype");
  // A /Subtype that yields no name gives an empty optional, which never equals the wanted one, so
  // malformed entries answer false.
  return kind && doc.name(*kind) == std::optional<std::string>(subtype);
}

// A form's /BBox in form space; absent when it is missing or not four finite numbers.
std::optional<Rect> formBox(const QPDFDocument& doc, ObjectHandle form) {
  OptHandle box = doc.get(form, "/BBox");
  if (!box || !doc.isArray(*box) || doc.arrayCount(*box) != 4) {
    return std::nullopt;
  }
  double v[4];
  // One bad number discards the whole box, so a caller gets either four finite edges or nothing,
  // never a partly filled rectangle.
  for (std::int64_t i = 0; i < 4; ++i) {
    OptHandle item = doc.arrayItem(*box, i);
    std::optional<double> number = item ? doc.number(*item) : std::nullopt;
    if (!number || !std::isfinite(*number)) {
      return std::nullopt;
    }
    v[i] = *number;
  }
  // The two corners may come in either order, so the edges are sorted: [100 200 0 50] becomes x 0
  // to 100 and y 50 to 200.
  return Rect::fromEdges(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                         std::max(v[1], v[3]));
}

// Rebuilds only the top level: a new dictionary takes the same keys, and each value is set as it
// was read, without descending into it. Adding or removing a key in the result therefore leaves
// the source dictionary's key list alone.
ObjectHandle shallowCopy(QPDFDocument& doc, ObjectHandle dict) {
  ObjectHandle copy = doc.newDictionary();
  for (const std::string& key : doc.keys(dict)) {
    if (OptHandle value = doc.get(dict, key)) {
      doc.setKey(copy, key, *value);
    }
  }
  return copy;
}

// Declared ahead because copyForm and expandAt call each other: resources hold forms, and forms
// hold resources.
ObjectHandle expandAt(QPDFDocument& doc,
                      ObjectHandle resources,
                      RegionRedactor::FormsMap& forms,
                      std::int64_t& expandedCount,
                      std::int64_t depth);

// The page's copy of a form, made once per forms map.
ObjectHandle copyForm(QPDFDocument& doc,
                      ObjectHandle form,
                      RegionRedactor::FormsMap& forms,
                      std::int64_t& expandedCount,
                      std::int64_t depth) {
  // Looked up by object ID, so a form listed under two names, or reached along two paths, gets one
  // copy and both entries point to it.
  ObjectID id = doc.objectID(form);
  if (auto known = forms.find(id); known != forms.end()) {
    return known->second;
  }
  ObjectHandle copy = doc.newStream(doc.streamData(form).value_or(Bytes()));
  forms.emplace(id, copy);  // before the resources, so a form that reaches itself ends here
  for (const std::string& key : doc.keys(form)) {
    // These keys describe how the source's bytes are stored. The copy is a new stream built from
    // the bytes streamData gave, so carrying them over could misdescribe its data.
    if (key == "/Length" || key == "/Filter" || key == "/DecodeParms") {
      continue;
    }
    OptHandle value = doc.get(form, key);
    if (!value) {
      continue;
    }
    if (key == "/Resources" && doc.isDictionary(*value)) {
      // The form's own resources are expanded one level deeper, so the forms it draws become
      // copies too and an edit to them does not reach the shared originals.
      doc.setKey(copy, key, expandAt(doc, *value, forms, expandedCount, depth + 1));
    } else {
      doc.setKey(copy, key, *value);
    }
  }
  // Reached only when a copy was really made; the early return for a known form adds nothing. A
  // form listed under three names counts once.
  ++expandedCount;
  return copy;
}

// Builds a new resources dictionary and leaves the given one unchanged. Under /XObject, forms are
// replaced by their copies while images and other entries keep their handles. Other dictionaries,
// such as /Font, get a new top level so that entries can be dropped from them for this page alone,
// and remaining values are carried over as they are.
ObjectHandle expandAt(QPDFDocument& doc,
                      ObjectHandle resources,
                      RegionRedactor::FormsMap& forms,
                      std::int64_t& expandedCount,
                      std::int64_t depth) {
  ObjectHandle result = doc.newDictionary();
  for (const std::string& key : doc.keys(resources)) {
    OptHandle value = doc.get(resources, key);
    if (!value) {
      continue;
    }
    if (key == "/XObject" && doc.isDictionary(*value)) {
      ObjectHandle xobjects = doc.newDictionary();
      for (const std::string& name : doc.keys(*value)) {
        OptHandle entry = doc.get(*value, name);
        if (!entry) {
          continue;
        }
        // Depth counts resource levels from 0 at the page. With a limit of 2, forms listed at
        // levels 0, 1 and 2 would be copied, while those at level 3 keep the original handle and
        // so stay shared with whatever else uses them.
        bool copied = depth <= RegionRedactor::maxExpansionDepth && isXObject(doc, *entry, "/Form");
        doc.setKey(xobjects, name,
                   copied ? copyForm(doc, *entry, forms, expandedCount, depth) : *entry);
      }
      doc.setKey(result, key, doc.makeIndirect(xobjects));
    } else if (doc.isDictionary(*value)) {
      doc.setKey(result, key, shallowCopy(doc, *value));
    } else {
      doc.setKey(result, key, *value);
    }
  }
  return result;
}

// What one scan call shares with the calls it makes for forms.
struct ScanOutput {
  // These are references, so whatever a nested form's scan finds lands directly in the caller's
  // containers, and nothing has to be merged when the recursion returns.
  std::vector<RegionRedactor::FormTask>& formTasks;
  std::vector<ImageOccurrence>& images;
  bool& inlineImage;
  RegionRedactor::TextTally& tally;
  std::vector<UnsupportedImage>& vectorContent;
};

// One entry per page and reason.
void report(std::vector<UnsupportedImage>& list,
            std::int64_t page,
            std::string_view name,
            std::string_view reason) {
  UnsupportedImage entry{page, std::string(name), std::string(reason)};
  if (std::find(list.begin(), list.end(), entry) == list.end()) {
    list.push_back(std::move(entry));
  }
}

// Reads content against one set of resources: it follows the graphics state, tallies shown text
// and notes the forms and images drawn, without changing the document. A drawn form gets a scan of
// its own through scanContent, because its names resolve in other resources. Most members are
// references, so the caller's objects must outlive the scan.
class ContentScan {
 public:
  ContentScan(const QPDFDocument& doc,
              OptHandle resources,
              const std::vector<PagePolygon>& polygons,
              std::int64_t pageIndex,
              RegionTextState& state,
              std::int64_t depth,
              const std::set<std::string>& visited,
              ScanOutput& output,
              VectorContent& vectors)
      : doc_(doc),
        fonts_(doc, resources),
        resources_(resources),
        polygons_(polygons),
        pageIndex_(pageIndex),
        state_(state),
        depth_(depth),
        visited_(visited),
        out_(output),
        vectors_(vectors) {}

  void walk(const std::vector<PDFToken>& tokens) {
    // Holds pointers into `tokens`, which must stay alive for the whole walk. The list is local,
    // so operands left over at the end of one stream do not reach the next, whereas state_ does
    // carry on.
    std::vector<const PDFToken*> operands;
    for (const PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(&token);
        continue;
      }
      handle(*token.text(), operands);
      // Cleared after unknown operators too, otherwise their operands would be taken for those of
      // the next one.
      operands.clear();
    }
  }

 private:
  static std::optional<double> lastNumber(const std::vector<const PDFToken*>& operands) {
    return operands.empty() ? std::nullopt : operands.back()->number();
  }

  void handle(const std::string& op, const std::vector<const PDFToken*>& operands) {
    RegionTextState::Graphics& g = state_.graphics;
    // Sees every operator, and sees it before the state below changes: for a cm it gets the matrix
    // that was in force until then.
    if (std::optional<VectorContent::Kind> kind =
            vectors_.handle(op, operands, g.ctm, doc_, resources_, polygons_)) {
      report(out_.vectorContent, pageIndex_, "vector", VectorContent::reason(*kind));
    }
    std::optional<double> last = lastNumber(operands);
    if (op == "q") {
      state_.save();
    } else if (op == "Q") {
      state_.restore();
    } else if (op == "cm") {
      // The last six operands count, so stray ones in front are ignored. If one of the six is not
      // a number, the matrix stays as it was.
      if (operands.size() >= 6) {
        double v[6];
        bool numbers = true;
        for (std::size_t i = 0; i < 6 && numbers; ++i) {
          std::optional<double> n = operands[operands.size() - 6 + i]->number();
          numbers = n.has_value();
          v[i] = n.value_or(0);
        }
        if (numbers) {
          // The new matrix goes on the left, so it applies before the older one. With a scale of 2
          // in force, a shift by 10 gives an offset of 20 in page space.
          g.ctm = AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]} * g.ctm;
        }
      }
    } else if (op == "Tf") {
      // Font and size are taken separately: a lone number still sets the size, and a valid name
      // still sets the font when the size is not a number.
      if (operands.size() >= 2) {
        const PDFToken* name = operands[operands.size() - 2];
        if (name->kind == PDFToken::Kind::name && name->text()) {
          g.font = fonts_.decoder(*name->text());
        }
      }
      if (last) {
        g.fontSize = *last;
      }
    } else if (last && (op == "Tc" || op == "Tw" || op == "Tz" || op == "Ts" || op == "Tr")) {
      if (op == "Tc") {
        g.tc = *last;
      } else if (op == "Tw") {
        g.tw = *last;
      } else if (op == "Tz") {
        // The operand is a percentage, kept as a factor: 150 becomes 1.5.
        g.tz = *last / 100;
      } else if (op == "Ts") {
        g.ts = *last;
      } else {
        g.renderMode = RegionTextState::renderModeFrom(*last);
      }
    } else if (op == "Tj" || op == "'" || op == "\"") {
      // All three operators have their string as the last operand, so one reader serves them.
      tallyString(operands);
    } else if (op == "TJ") {
      tallyArray(operands);
    } else if (op == "Do") {
      draw(operands);
    } else if (op == "BI") {
      // No position is compared here: an inline image anywhere in the content sets the flag once
      // the page has a polygon.
      out_.inlineImage = out_.inlineImage || !polygons_.empty();
    }
  }

  void tallyString(const std::vector<const PDFToken*>& operands) {
    const PDFToken* text = operands.empty() ? nullptr : operands.back();
    bool isString =
        text && (text->kind == PDFToken::Kind::string || text->kind == PDFToken::Kind::hex);
    if (!isString || !text->bytes() || text->bytes()->empty()) {
      return;
    }
    count(static_cast<std::int64_t>(text->bytes()->size()), true);
  }

  // Adds up the strings of the array and skips the spacing numbers: [(Ab) -120 (c)] is one run of
  // 3 bytes. An array without text must not suggest an invisible layer, hence the second argument.
  void tallyArray(const std::vector<const PDFToken*>& operands) {
    if (operands.empty()) {
      return;
    }
    std::int64_t total = 0;
    if (const std::vector<PDFToken>* items = operands.back()->items()) {
      for (const PDFToken& item : *items) {
        bool isString = item.kind == PDFToken::Kind::string || item.kind == PDFToken::Kind::hex;
        if (isString && item.bytes()) {
          total += static_cast<std::int64_t>(item.bytes()->size());
        }
      }
    }
    count(total, total > 0);
  }

  // Invisible text only raises a flag and stays out of the visible totals. The size is in string
  // bytes, not glyphs, so two characters of a two-byte font add 4.
  void count(std::int64_t bytes, bool invisibleCounts) {
    RegionRedactor::TextTally& tally = out_.tally;
    if (state_.graphics.invisible()) {
      tally.hasInvisibleTextLayer = tally.hasInvisibleTextLayer || invisibleCounts;
      return;
    }
    tally.visibleTextRuns += 1;
    tally.visibleTextBytes += bytes;
  }

  void draw(const std::vector<const PDFToken*>& operands);

  const QPDFDocument& doc_;
  FontScope fonts_;
  OptHandle resources_;
  const std::vector<PagePolygon>& polygons_;
  std::int64_t pageIndex_;
  RegionTextState& state_;
  std::int64_t depth_;
  // The forms open on the path from the page down to this content, not every form met so far.
  const std::set<std::string>& visited_;
  ScanOutput& out_;
  VectorContent& vectors_;
};

// Scans the streams in order with one ContentScan and one state, so a font or matrix set in one
// stream still holds in the next. An unreadable stream is skipped. It recurses through
// ContentScan::draw, and the depth limit bounds that.
void scanContent(const QPDFDocument& doc,
                 const std::vector<ObjectHandle>& contents,
                 OptHandle resources,
                 const std::vector<PagePolygon>& polygons,
                 std::int64_t pageIndex,
                 RegionTextState& state,
                 std::int64_t depth,
                 const std::set<std::string>& visited,
                 ScanOutput& output,
                 VectorContent& vectors) {
  if (depth > RegionRedactor::maxScanDepth) {
    // What lies below is neither edited nor checked; the page cannot be proven clean.
    if (!polygons.empty() && !contents.empty()) {
      report(output.vectorContent, pageIndex, "form", "nesting_too_deep");
    }
    return;
  }
  ContentScan scan(doc, resources, polygons, pageIndex, state, depth, visited, output, vectors);
  for (ObjectHandle stream : contents) {
    std::optional<Bytes> data = doc.streamData(stream);
    if (!data) {
      continue;
    }
    scan.walk(OptionalContentStripper::stripFolded(*data));
  }
}

// Resolves the operand in the current /XObject dictionary, then records the object: a form becomes
// a task and is scanned in turn, an image is listed only if it touches a polygon. A missing name
// or entry draws nothing.
void ContentScan::draw(const std::vector<const PDFToken*>& operands) {
  std::optional<std::string> key = operands.empty() ? std::nullopt : operands.back()->lookupKey();
  OptHandle xobjects = resources_ ? doc_.get(*resources_, "/XObject") : std::nullopt;
  if (!key || !xobjects || !doc_.isDictionary(*xobjects)) {
    return;
  }
  OptHandle entry = doc_.get(*xobjects, *key);
  if (!entry) {
    return;
  }
  const RegionTextState::Graphics& g = state_.graphics;
  if (isXObject(doc_, *entry, "/Form")) {
    AffineTransform matrix = RegionImageRedactor::formMatrix(doc_, *entry);
    std::string formKey = RegionRedactor::formKey(doc_, *entry);
    // A form that draws itself, directly or through others, stops here; without this it would be
    // scanned again at each level down to the depth limit.
    if (visited_.count(formKey) != 0) {
      return;
    }
    OptHandle own = doc_.get(*entry, "/Resources");
    // A form without /Resources uses those of the content that draws it, and the task records the
    // same choice for the later edit.
    OptHandle formResources = own ? own : resources_;
    RegionTextState::Graphics formGraphics = g;
    formGraphics.ctm = matrix * g.ctm;
    // Added before the form's content is scanned, so an outer form precedes the forms it draws.
    // Two draws of one form side by side give two tasks, each with its own matrix.
    out_.formTasks.push_back({*entry, formResources, formGraphics, polygons_, formKey, pageIndex_});
    // Extended in a copy, so the key applies only below this form and a later sibling may draw the
    // same form again.
    std::set<std::string> inner = visited_;
    inner.insert(formKey);
    RegionTextState formState = RegionTextState::forForm(formGraphics);
    // The form works on its own vector state, started from the current graphics, so what it
    // changes there does not leak into the content after the Do.
    VectorContent formVectors;
    formVectors.graphics = vectors_.graphics;
    // The box is in form space, so it needs the matrix that already includes the form's own
    // /Matrix, not the one of the drawing content.
    formVectors.clipToFormBox(formBox(doc_, *entry), formGraphics.ctm);
    scanContent(doc_, {*entry}, formResources, polygons_, pageIndex_, formState, depth_ + 1, inner,
                out_, formVectors);
  } else if (isXObject(doc_, *entry, "/Image")) {
    if (resources_ && RegionRedactor::imageTouchesPolygons(g.ctm, polygons_)) {
      // The key carries its leading slash for the lookup and is stored without it: /Im0 is kept as
      // Im0.
      out_.images.push_back({pageIndex_, *resources_, key->substr(1), *entry, g.ctm, polygons_});
    }
  }
}

}  // namespace

// Returns the new dictionary without attaching it to a page; that is left to the caller. Passing
// the same map again reuses the copies made earlier, and the count is added to, not reset.
ObjectHandle RegionRedactor::expandForms(QPDFDocument& document,
                                         ObjectHandle resources,
                                         FormsMap& forms,
                                         std::int64_t& expandedCount) {
  return expandAt(document, resources, forms, expandedCount, 0);
}

// Ensures the page has a /Resources dictionary of its own, since editing an inherited one would
// alter every page that inherits it. An existing dictionary is returned as it is; otherwise a
// top-level copy of the inherited one, or an empty one, is set on the page. Returns nothing if the
// page is not a dictionary.
OptHandle RegionRedactor::ownResources(QPDFDocument& document, ObjectHandle page) {
  if (!document.isDictionary(page)) {
    return std::nullopt;
  }
  OptHandle own = document.get(page, "/Resources");
  if (own && document.isDictionary(*own)) {
    return own;
  }
  OptHandle inherited = document.getInherited(page, "/Resources");
  ObjectHandle copy = inherited && document.isDictionary(*inherited)
                          ? shallowCopy(document, *inherited)
                          : document.newDictionary();
  document.setKey(page, "/Resources", copy);
  // Read back from the page, so the caller holds the entry the page now has.
  return document.get(page, "/Resources");
}

// Adds to the output arguments without clearing them, so results of several calls can gather in
// the same containers. The state is changed in place and afterwards holds what the last operators
// left, while the vector state starts fresh with each call.
void RegionRedactor::scanPageContent(const QPDFDocument& document,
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
                                     std::vector<UnsupportedImage>& vectorContent) {
  ScanOutput output{formTasks, images, inlineImage, tally, vectorContent};
  VectorContent vectors;
  scanContent(document, contents, resources, polygons, pageIndex, state, depth, visited, output,
              vectors);
}

// An image fills the unit square, so the matrix alone places it: [100 0 0 50 20 30] covers x 20 to
// 120 and y 30 to 80. For a rotated image the upright box is larger than the image, so a polygon
// near an empty corner also counts as a touch.
bool RegionRedactor::imageTouchesPolygons(const AffineTransform& ctm,
                                          const std::vector<PagePolygon>& polygons) {
  if (polygons.empty()) {
    return false;
  }
  // The axis-aligned box of the unit square's four corners in page space.
  Rect box = Rect{0, 0, 1, 1}.applying(ctm);
  // Written as a negated comparison so that NaN is turned away together with zero sizes.
  if (!(box.width > 0) || !(box.height > 0)) {
    return false;
  }
  for (const PagePolygon& polygon : polygons) {
    if (RegionGeometry::rectIntersectsPolygon(polygon, box)) {
      return true;
    }
  }
  return false;
}

// Built from the object ID and the form's own matrix, not from where it is drawn, so each draw of
// the same form gives the same key. The check against forms that reach themselves relies on this.
std::string RegionRedactor::formKey(const QPDFDocument& document, ObjectHandle form) {
  return RegionImageRedactor::objectIDText(document.objectID(form)) + "-" +
         RegionImageRedactor::matrixKey(RegionImageRedactor::formMatrix(document, form));
}

}  // namespace velkano
