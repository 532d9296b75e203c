/*
 * Measures, page by page, how much of the page box is covered by drawn images and how much visible
 * or invisible text the content shows. analyze opens the document and calls analyzePage for each
 * page, which feeds the content streams in order to one PageScanner. The scanner interprets a
 * small set of operators, keeps a graphics state stack, descends into form XObjects and collects
 * image rectangles in page space. unionArea then turns those rectangles into one area, so
 * overlapping images are not counted twice, and analyzePage divides it by the area of the page
 * box.
 */
#include "analysis/scan_page_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "pdf/content_tokenizer.h"
#include "pdf/pdf_token.h"
#include "pdf/qpdf_document.h"

namespace velkano {

namespace {

// The rectangle of a box array [x0 y0 x1 y1] with positive width and height.
std::optional<Rect> boxRect(const QPDFDocument& doc, OptHandle box) {
  // The corners may come in either order: [612 792 0 0] gives the same rectangle as [0 0 612 792].
  // An array with more than four entries is read by its first four.
  if (!box || !doc.isArray(*box) || doc.arrayCount(*box) < 4) {
    return std::nullopt;
  }
  std::vector<double> v = arrayNumbers(0, 4, doc, *box);
  if (v.size() != 4) {
    return std::nullopt;
  }
  Rect r = Rect::fromEdges(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                           std::max(v[1], v[3]));
  // Written as a negated comparison so that a NaN width or height is rejected too.
  if (!(r.width > 0) || !(r.height > 0)) {
    return std::nullopt;
  }
  return r;
}

// In PDF, mode 3 neither fills nor strokes the glyphs and mode 7 only adds them to the clipping
// path, so both leave no ink.
bool isInvisible(std::int64_t mode) {
  return mode == 3 || mode == 7;
}

// Counts raw string bytes, not characters: a font with two-byte codes yields two per glyph. Tokens
// that are not strings, such as the spacing numbers in a TJ array, count as 0.
std::size_t stringBytes(const PDFToken& token) {
  if (token.kind != PDFToken::Kind::string && token.kind != PDFToken::Kind::hex) {
    return 0;
  }
  const Bytes* bytes = token.bytes();
  return bytes ? bytes->size() : 0;
}

// The interpreter of one page: tracks the transformation matrix and the text render mode,
// collects image rectangles and counts text.
class PageScanner {
 public:
  explicit PageScanner(const QPDFDocument& doc) : doc_(doc) {}

  // State and stack carry over between calls, so a q in one content stream can be closed by a Q in
  // the next. Call it in the page's stream order.
  void walkStream(const Bytes& data, OptHandle resources) {
    walkTokens(ContentTokenizer::tokenizeFolded(data), resources, 0);
  }

  std::vector<Rect> imageRects;
  std::int64_t visibleTextRuns = 0;
  std::int64_t visibleTextBytes = 0;
  bool hasInvisibleTextLayer = false;

 private:
  struct State {
    AffineTransform ctm;
    std::int64_t textRenderMode = 0;
  };

  // A form read once per page and drawn from here as often as the content asks.
  struct Form {
    // walkTokens keeps pointers into this vector while it runs, so it must not change once the
    // form is stored.
    std::vector<PDFToken> tokens;
    OptHandle resources;  // its own /Resources
    AffineTransform matrix;
    bool readable = false;
  };

  // What a resource name draws: an image, a form (with its handle) or nothing.
  struct XObject {
    enum class Kind { none, image, form } kind = Kind::none;
    ObjectHandle handle = 0;
  };

  void walkTokens(const std::vector<PDFToken>& tokens, OptHandle resources, int depth) {
    std::vector<const PDFToken*> operands;
    for (const PDFToken& token : tokens) {
      // Only tokens inside forms are charged, operands included. The page's own streams are read
      // once each and need no budget.
      if (depth > 0) {
        ++formWork_;
      }
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(&token);
        continue;
      }
      const std::string* op = token.text();
      if (op) {
        apply(*op, operands, resources, depth);
      }
      // Cleared after ignored operators as well, so their operands never reach the next one.
      operands.clear();
    }
  }

  void apply(const std::string& op,
             const std::vector<const PDFToken*>& operands,
             OptHandle resources,
             int depth) {
    const PDFToken* last = operands.empty() ? nullptr : operands.back();
    if (op == "q") {
      stack_.push_back(state_);
    } else if (op == "Q") {
      // A Q without a matching q is ignored and the current state stays.
      if (!stack_.empty()) {
        state_ = stack_.back();
        stack_.pop_back();
      }
    } else if (op == "cm") {
      concatenate(operands);
    } else if (op == "Tr") {
      setRenderMode(last);
    } else if (op == "Tj" || op == "'" || op == "\"") {
      // The string is the last operand for all three operators; the two spacing numbers before it
      // in the double-quote form are not used.
      std::size_t n = last ? stringBytes(*last) : 0;
      if (n > 0) {
        countText(static_cast<std::int64_t>(n), false);
      }
    } else if (op == "TJ") {
      showArray(last);
    } else if (op == "Do") {
      if (last && last->kind == PDFToken::Kind::name) {
        drawXObject(*last, resources, depth);
      }
    }
  }

  // Uses the last six operands; if one is not a number, the matrix stays as it was. The new matrix
  // goes on the left, so it applies to points before the existing one: from the identity, "200 0 0
  // 100 50 50 cm" maps the unit square to x 50 to 250 and y 50 to 150.
  void concatenate(const std::vector<const PDFToken*>& operands) {
    if (operands.size() < 6) {
      return;
    }
    double m[6];
    for (std::size_t i = 0; i < 6; ++i) {
      const PDFToken* t = operands[operands.size() - 6 + i];
      if (t->kind != PDFToken::Kind::number) {
        return;
      }
      m[i] = t->number().value_or(0);
    }
    state_.ctm = AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]} * state_.ctm;
  }

  void setRenderMode(const PDFToken* last) {
    if (!last || last->kind != PDFToken::Kind::number) {
      return;
    }
    // Fractions are cut off, so 3.7 selects mode 3. The range test must come before the cast,
    // because converting an out-of-range double to an integer is undefined behaviour.
    double value = std::trunc(last->number().value_or(0));
    // Not finite or outside 64 bits: no defined mode, the operator is ignored.
    if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) {
      return;
    }
    state_.textRenderMode = static_cast<std::int64_t>(value);
  }

  // Bytes shown in an invisible mode only set the flag and never enter the visible totals. With
  // alwaysCountRun a visible run counts even at 0 bytes, as for an empty TJ array, while an empty
  // invisible one does not set the flag.
  void countText(std::int64_t bytes, bool alwaysCountRun) {
    if (isInvisible(state_.textRenderMode)) {
      if (bytes > 0) {
        hasInvisibleTextLayer = true;
      }
      return;
    }
    if (bytes > 0 || alwaysCountRun) {
      ++visibleTextRuns;
      visibleTextBytes += bytes;
    }
  }

  void showArray(const PDFToken* last) {
    if (!last || last->kind != PDFToken::Kind::array || !last->items()) {
      return;
    }
    std::int64_t total = 0;
    for (const PDFToken& item : *last->items()) {
      total += static_cast<std::int64_t>(stringBytes(item));
    }
    countText(total, true);
  }

  void drawXObject(const PDFToken& name, OptHandle resources, int depth) {
    std::optional<std::string> key = name.lookupKey();
    if (!resources || !key) {
      return;
    }
    XObject xobject = lookUp(*resources, *key);
    if (xobject.kind == XObject::Kind::image) {
      addImage();
    } else if (xobject.kind == XObject::Kind::form) {
      walkForm(xobject.handle, resources, depth);
    }
  }

  // Results are cached per resources object and name, including "nothing", so a name drawn
  // repeatedly is resolved once.
  XObject lookUp(ObjectHandle resources, const std::string& key) {
    auto cacheKey = std::make_pair(doc_.objectID(resources), key);
    auto known = xobjects_.find(cacheKey);
    if (known != xobjects_.end()) {
      return known->second;
    }
    XObject found;
    OptHandle dict = doc_.get(resources, "/XObject");
    OptHandle value = dict && doc_.isDictionary(*dict) ? doc_.get(*dict, key) : std::nullopt;
    OptHandle subtype = value ? doc_.get(*value, "/Subtype") : std::nullopt;
    std::optional<std::string> kind = subtype ? doc_.name(*subtype) : std::nullopt;
    if (kind == "/Image") {
      found = XObject{XObject::Kind::image, *value};
    } else if (kind == "/Form") {
      found = XObject{XObject::Kind::form, *value};
    }
    xobjects_.emplace(std::move(cacheKey), found);
    return found;
  }

  // The returned reference stays valid while nested forms are added, since std::map does not move
  // its elements on insertion. A form whose data cannot be read is cached too, with readable
  // false.
  const Form& readForm(ObjectHandle handle, const ObjectID& id) {
    auto known = forms_.find(id);
    if (known != forms_.end()) {
      return known->second;
    }
    Form form;
    form.matrix = formMatrix(handle);
    form.resources = doc_.get(handle, "/Resources");
    if (std::optional<Bytes> data = doc_.streamData(handle)) {
      form.tokens = ContentTokenizer::tokenizeFolded(*data);
      form.readable = true;
    }
    return forms_.emplace(id, std::move(form)).first->second;
  }

  // PDF paints an image into the unit square of the current space, so the matrix alone gives its
  // place and size. A rectangle with a non-finite edge is stored as null to keep it out of the
  // area sums.
  void addImage() {
    Rect r = Rect{0, 0, 1, 1}.applying(state_.ctm);
    bool finite = std::isfinite(r.minX()) && std::isfinite(r.maxX()) && std::isfinite(r.minY()) &&
                  std::isfinite(r.maxY());
    imageRects.push_back(finite ? r : Rect::null());
  }

  void walkForm(ObjectHandle handle, OptHandle outerResources, int depth) {
    // The budget is tested on entry only, so a form already being walked runs to its end and the
    // total can pass the limit.
    if (depth >= ScanPageDetector::maximumFormDepth ||
        formWork_ >= ScanPageDetector::maximumFormWorkPerPage) {
      return;
    }
    ObjectID id = doc_.objectID(handle);
    // A form that is already being drawn, directly or through another form, is skipped, which
    // breaks reference cycles. The id is erased on the way out, so drawing the same form again
    // later still counts.
    if (!activeForms_.insert(id).second) {
      return;
    }
    const Form& form = readForm(handle, id);
    // Charges the entry itself plus the stack copy below, so empty forms drawn under a deep stack
    // also use up the budget.
    formWork_ += 1 + static_cast<std::int64_t>(stack_.size());
    State saved = state_;
    // The form may hold unbalanced q and Q and even pop the caller's entries; restoring both
    // copies afterwards keeps that from leaking out.
    std::vector<State> savedStack = stack_;
    state_.ctm = form.matrix * state_.ctm;
    if (form.readable) {
      // A form without its own resources looks names up in those of the content that draws it.
      walkTokens(form.tokens, form.resources ? form.resources : outerResources, depth + 1);
    }
    state_ = saved;
    stack_ = std::move(savedStack);
    activeForms_.erase(id);
  }

  AffineTransform formMatrix(ObjectHandle form) const {
    OptHandle matrix = doc_.get(form, "/Matrix");
    if (!matrix || !doc_.isArray(*matrix) || doc_.arrayCount(*matrix) <= 5) {
      return AffineTransform::identity();
    }
    std::vector<double> m = arrayNumbers(0, 6, doc_, *matrix);
    if (m.size() != 6) {
      return AffineTransform::identity();
    }
    return AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
  }

  const QPDFDocument& doc_;
  State state_;
  std::vector<State> stack_;
  std::set<ObjectID> activeForms_;
  std::map<ObjectID, Form> forms_;
  std::map<std::pair<ObjectID, std::string>, XObject> xobjects_;
  std::int64_t formWork_ = 0;
};

// A missing page, or one without a usable box, gives a default result. The crop box is preferred,
// and the media box steps in when it is absent or malformed.
PageScanAnalysis analyzePage(const QPDFDocument& doc, std::int64_t index) {
  OptHandle page = doc.page(index);
  if (!page) {
    return {};
  }
  std::optional<Rect> pageBox = boxRect(doc, doc.getInherited(*page, "/CropBox"));
  if (!pageBox) {
    pageBox = boxRect(doc, doc.getInherited(*page, "/MediaBox"));
  }
  if (!pageBox) {
    return {};
  }
  PageScanner scanner(doc);
  OptHandle resources = doc.getInherited(*page, "/Resources");
  for (ObjectHandle stream : doc.pageContentStreams(*page)) {
    if (std::optional<Bytes> data = doc.streamData(stream)) {
      scanner.walkStream(*data, resources);
    }
  }
  PageScanAnalysis analysis;
  double area = pageBox->width * pageBox->height;
  if (area > 0) {
    analysis.imageCoverage = ScanPageDetector::unionArea(scanner.imageRects, *pageBox) / area;
  }
  analysis.visibleTextRuns = scanner.visibleTextRuns;
  analysis.visibleTextBytes = scanner.visibleTextBytes;
  analysis.hasInvisibleTextLayer = scanner.hasInvisibleTextLayer;
  return analysis;
}

}  // namespace

// Returns an empty vector if the document cannot be opened, otherwise one entry per page, so the
// position in the result is the page index.
std::vector<PageScanAnalysis> ScanPageDetector::analyze(const std::filesystem::path& url) {
  std::vector<PageScanAnalysis> result;
  std::unique_ptr<QPDFDocument> doc;
  try {
    doc = std::make_unique<QPDFDocument>(url);
  } catch (const std::exception&) {
    return result;
  }
  std::int64_t pages = doc->pageCount();
  for (std::int64_t index = 0; index < pages; ++index) {
    result.push_back(analyzePage(*doc, index));
  }
  return result;
}

// Cuts the page into vertical strips at every rectangle edge and adds strip width times covered
// height. Two 2 by 2 squares at (0,0) and (1,1) give edges 0, 1, 2, 3 and covered heights 2, 3, 2,
// so the area is 7 rather than 8.
double ScanPageDetector::unionArea(const std::vector<Rect>& rects, const Rect& pageBox) {
  std::vector<Rect> kept;
  for (const Rect& r : rects) {
    Rect cut = r.intersection(pageBox);
    if (!cut.isNull() && cut.width > 0 && cut.height > 0) {
      kept.push_back(cut);
    }
  }
  std::vector<double> edges;
  for (const Rect& r : kept) {
    edges.push_back(r.minX());
    edges.push_back(r.maxX());
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  double area = 0;
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    double x0 = edges[k];
    double x1 = edges[k + 1];
    std::vector<std::pair<double, double>> spans;
    for (const Rect& r : kept) {
      // No edge lies inside a strip, so a rectangle that overlaps it spans its full width and only
      // its vertical extent matters.
      if (r.minX() < x1 && r.maxX() > x0) {
        spans.emplace_back(r.minY(), r.maxY());
      }
    }
    // Sorting by lower edge lets one pass merge the spans: each one either touches or overlaps the
    // current run, or starts a new one.
    std::sort(spans.begin(), spans.end());
    double covered = 0;
    std::optional<std::pair<double, double>> run;
    for (const auto& span : spans) {
      if (run && span.first <= run->second) {
        run->second = std::max(run->second, span.second);
      } else {
        if (run) {
          covered += run->second - run->first;
        }
        run = span;
      }
    }
    // The last run has no successor to close it, so it is added here.
    if (run) {
      covered += run->second - run->first;
    }
    area += (x1 - x0) * covered;
  }
  return area;
}

}  // namespace velkano
