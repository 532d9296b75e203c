/*
 * Finds the places on a PDF page where search terms are drawn, as quads in page coordinates that a
 * caller can cover. For terms inside tiling patterns and Type 3 glyphs, ofPage first asks
 * HiddenTerms whether the page's resources can draw one at all, and only then lets Walk replay the
 * content streams, tracking graphics and text state and collecting an area wherever such a pattern
 * or glyph is painted. When a position or extent cannot be established, the walk gives up on
 * single areas and the whole media box is returned. ofFile repeats this for the listed pages of a
 * file, while ofReading works separately, from glyphs already placed by a content reading.
 */
#include "region/drawn_term_areas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "analysis/residue_check.h"
#include "model/page_geometry.h"
#include "pdf/content_tokenizer.h"
#include "pdf/font_decoder.h"
#include "pdf/pdf_token.h"
#include "pdf/qpdf_error.h"
#include "precision/font_scope.h"
#include "region/region_text_editor.h"
#include "region/region_text_state.h"

namespace velkano {

namespace {

// Forms inside forms, patterns inside patterns: deeper nesting is not followed.
constexpr int kMaxDepth = 16;
// Content streams walked for one page (its own and every form drawing, however often a form is
// drawn): beyond them the page is covered whole rather than walked on.
constexpr int kMaxStreamWalks = 4096;

// Reads the first `count` items of an array; further items are ignored. One missing, non-numeric
// or non-finite item voids the whole result, so callers can index up to `count` without checking
// and never build a matrix from half an array.
std::optional<std::vector<double>> numbers(const QPDFDocument& document,
                                           OptHandle array,
                                           std::int64_t count) {
  if (!array || !document.isArray(*array) || document.arrayCount(*array) < count) {
    return std::nullopt;
  }
  std::vector<double> values;
  for (std::int64_t i = 0; i < count; ++i) {
    const OptHandle item = document.arrayItem(*array, i);
    const std::optional<double> value = item ? document.number(*item) : std::nullopt;
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    values.push_back(*value);
  }
  return values;
}

// A stream's own /Resources dictionary replaces the enclosing one entirely; the inherited
// resources serve only when it has none.
OptHandle resourcesOf(const QPDFDocument& document, ObjectHandle stream, OptHandle inherited) {
  if (const OptHandle dictionary = document.dictionary(stream)) {
    if (const OptHandle own = document.get(*dictionary, "/Resources");
        own && document.isDictionary(*own)) {
      return own;
    }
  }
  return inherited;
}

// A stream keeps its entries in its dictionary, so that is asked first; any other object is asked
// directly.
OptHandle subtypeOf(const QPDFDocument& document, ObjectHandle object) {
  const OptHandle dictionary = document.isStream(object) ? document.dictionary(object) : object;
  return dictionary ? document.get(*dictionary, "/Subtype") : std::nullopt;
}

bool isType3(const QPDFDocument& document, ObjectHandle font) {
  const OptHandle subtype =
      document.isDictionary(font) ? document.get(font, "/Subtype") : std::nullopt;
  return subtype && document.name(*subtype) == "/Type3";
}

// The entries of one resource category ("/Pattern", "/XObject", "/Font").
std::vector<std::pair<std::string, ObjectHandle>> entries(const QPDFDocument& document,
                                                          OptHandle resources,
                                                          std::string_view category) {
  std::vector<std::pair<std::string, ObjectHandle>> result;
  const OptHandle dictionary = resources ? document.get(*resources, category) : std::nullopt;
  if (!dictionary || !document.isDictionary(*dictionary)) {
    return result;
  }
  for (const std::string& key : document.keys(*dictionary)) {
    if (const OptHandle value = document.get(*dictionary, key)) {
      result.emplace_back(key, *value);
    }
  }
  return result;
}

// Which tiling patterns and Type 3 glyphs draw a term: their own content spells it, or
// something their resources reach does (a form, a pattern, a Type 3 glyph inside them, whose
// text PDFium does not read there either). Each stream is judged once.
class HiddenTerms {
 public:
  HiddenTerms(const QPDFDocument& document, const std::vector<std::string>& terms)
      : document_(document), terms_(terms) {}

  // Only tiling patterns are streams. A shading pattern held as a plain dictionary has no content
  // that could spell a term.
  bool pattern(ObjectHandle pattern, OptHandle resources) {
    return document_.isStream(pattern) &&
           draws(pattern, resourcesOf(document_, pattern, resources), 1);
  }

  // The glyph names of a Type 3 font whose procedures draw a term; `all` when the font's own
  // resources do (every glyph may use them).
  struct Glyphs {
    // Names without the leading slash, so that they compare with the names in a decoder's
    // differences.
    std::set<std::string> names;
    bool all = false;
    bool any() const { return all || !names.empty(); }
    // A code without a known glyph name could stand for any procedure, so it counts as hidden as
    // soon as one glyph of the font is.
    bool holds(const std::optional<std::string>& name) const {
      return all || (name ? names.contains(*name) : any());
    }
  };
  // Judges a font once and keeps the verdict under its object ID. The returned reference stays
  // valid while more fonts are added, because unordered_map does not move its elements.
  const Glyphs& type3(ObjectHandle font, OptHandle resources) {
    const ObjectID id = document_.objectID(font);
    if (auto found = fonts_.find(id); found != fonts_.end()) {
      return found->second;
    }
    Glyphs glyphs;
    OptHandle fontResources = document_.get(font, "/Resources");
    if (!fontResources || !document_.isDictionary(*fontResources)) {
      fontResources = resources;
    }
    // The shared resources are tried first: if they reach a term, every glyph is suspect and the
    // procedures need not be read one by one.
    glyphs.all = reaches(fontResources, 1);
    const OptHandle procedures = document_.get(font, "/CharProcs");
    if (!glyphs.all && procedures && document_.isDictionary(*procedures)) {
      for (const std::string& key : document_.keys(*procedures)) {
        const OptHandle procedure = document_.get(*procedures, key);
        if (procedure && document_.isStream(*procedure) && draws(*procedure, fontResources, 1)) {
          // Dictionary keys carry the slash: "/a" is stored as "a".
          glyphs.names.insert(key.substr(1));
        }
      }
    }
    return fonts_.emplace(id, std::move(glyphs)).first->second;
  }

  // Whether any pattern or Type 3 glyph that page content with these resources can use (its
  // forms' too) draws a term: the page needs the walk only then.
  bool anyOnPage(OptHandle resources, int depth) {
    // Without resources nothing can be drawn. Past the depth limit the answer is true, which sends
    // the page to the walk instead of ruling it out unseen.
    if (!resources || depth > kMaxDepth) {
      return depth > kMaxDepth;
    }
    for (const auto& [name, value] : entries(document_, resources, "/Pattern")) {
      if (pattern(value, resources)) {
        return true;
      }
    }
    for (const auto& [name, value] : entries(document_, resources, "/Font")) {
      if (isType3(document_, value) && type3(value, resources).any()) {
        return true;
      }
    }
    for (const auto& [name, value] : entries(document_, resources, "/XObject")) {
      const OptHandle subtype = subtypeOf(document_, value);
      if (document_.isStream(value) && subtype && document_.name(*subtype) == "/Form" &&
          !visitedForms_.contains(document_.objectID(value))) {
        // Marked before descending, so a form that names itself, directly or through others, ends
        // the recursion.
        visitedForms_.insert(document_.objectID(value));
        if (anyOnPage(resourcesOf(document_, value, resources), depth + 1)) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  // A stream drawn where PDFium reads no text: it spells a term, or reaches one that does.
  bool draws(ObjectHandle stream, OptHandle resources, int depth) {
    if (depth > kMaxDepth) {
      return true;  // cannot tell: the safe answer
    }
    const ObjectID id = document_.objectID(stream);
    if (auto found = streams_.find(id); found != streams_.end()) {
      return found->second;
    }
    streams_[id] = false;  // a stream reached again through itself adds nothing
    const bool result = ResidueCheck::streamSpellsTerms(document_, stream, resources, terms_) ||
                        reaches(resources, depth + 1);
    streams_[id] = result;
    return result;
  }

  // Whether something these resources name draws a term where PDFium reads no text.
  bool reaches(OptHandle resources, int depth) {
    if (!resources) {
      return false;
    }
    if (depth > kMaxDepth) {
      return true;
    }
    for (const auto& [name, value] : entries(document_, resources, "/Pattern")) {
      if (document_.isStream(value) &&
          draws(value, resourcesOf(document_, value, resources), depth + 1)) {
        return true;
      }
    }
    for (const auto& [name, value] : entries(document_, resources, "/XObject")) {
      const OptHandle subtype = subtypeOf(document_, value);
      if (document_.isStream(value) && subtype && document_.name(*subtype) == "/Form" &&
          draws(value, resourcesOf(document_, value, resources), depth + 1)) {
        return true;
      }
    }
    for (const auto& [name, value] : entries(document_, resources, "/Font")) {
      if (!isType3(document_, value)) {
        continue;
      }
      // Glyph procedures use the font's own resources, or those of the content that names the font
      // when it has none.
      OptHandle fontResources = document_.get(value, "/Resources");
      if (!fontResources || !document_.isDictionary(*fontResources)) {
        fontResources = resources;
      }
      const OptHandle procedures = document_.get(value, "/CharProcs");
      if (!procedures || !document_.isDictionary(*procedures)) {
        continue;
      }
      for (const std::string& key : document_.keys(*procedures)) {
        const OptHandle procedure = document_.get(*procedures, key);
        if (procedure && document_.isStream(*procedure) &&
            draws(*procedure, fontResources, depth + 1)) {
          return true;
        }
      }
    }
    return false;
  }

  // Both references are borrowed, so the document and the term list must outlive this object.
  const QPDFDocument& document_;
  const std::vector<std::string>& terms_;
  // Verdict per stream, holding a provisional false while the stream is still being judged.
  std::unordered_map<ObjectID, bool, ObjectIDHash> streams_;
  std::unordered_map<ObjectID, Glyphs, ObjectIDHash> fonts_;
  // Used by anyOnPage alone and never cleared, so one object serves one page: a second page
  // sharing a form would find it already visited.
  std::set<ObjectID> visitedForms_;
};

// The graphics state the walk follows: what q saves and Q restores.
struct Graphics {
  AffineTransform ctm;
  bool fillHidden = false;    // the fill colour is a pattern that draws a term
  bool strokeHidden = false;  // likewise the stroke colour
  // In user space, before the matrix is applied.
  double lineWidth = 1;
  std::shared_ptr<const FontDecoder> font;
  OptHandle fontHandle;
  OptHandle fontResources;  // where the font was found
  double fontSize = 12;
  // Character spacing, word spacing, horizontal scale as a factor (1 is 100 percent), leading and
  // rise.
  double tc = 0, tw = 0, tz = 1, tl = 0, ts = 0;
  std::int64_t renderMode = 0;
};

// One walk over a page's content and the forms it draws, collecting the areas.
class Walk {
 public:
  Walk(const QPDFDocument& document, HiddenTerms& hidden) : document_(document), hidden_(hidden) {}

  // Replays one stream against the current state, either a piece of the page's content or a form
  // drawn by it. Each drawing of a form counts as another walk, so the 4097th walk, like a depth
  // of 17, marks the page as whole and is not read.
  void stream(ObjectHandle stream, OptHandle resources, int depth) {
    if (depth > kMaxDepth || ++walks_ > kMaxStreamWalks) {
      whole_ = true;
      return;
    }
    const std::optional<Bytes> data = document_.streamData(stream);
    if (!data) {
      return;
    }
    // Font names are resolved per stream, since each may have its own resources, while decoders_
    // is passed to every scope of this walk.
    FontScope fonts(document_, resources, &decoders_);
    Frame frame{resources, &fonts, depth};
    // These point into `tokens`, which is neither changed nor freed before the loop ends. An
    // operator consumes all operands gathered since the previous one.
    std::vector<const PDFToken*> operands;
    const std::vector<PDFToken> tokens = ContentTokenizer::tokenizeFolded(*data);
    for (const PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(&token);
        continue;
      }
      handle(*token.text(), operands, frame);
      operands.clear();
    }
  }

  // In page coordinates; meaningless once whole() is true.
  std::vector<Quad> areas;
  bool whole() const { return whole_; }

 private:
  // What belongs to the stream being read rather than to the graphics state. `fonts` points at a
  // local of stream() and is valid only during that call.
  struct Frame {
    OptHandle resources;
    FontScope* fonts;
    int depth;
  };

  // Reads an operand counted from the end, so surplus leading operands do no harm. For "10 20 m",
  // position 1 gives x = 10 and position 0 gives y = 20.
  static std::optional<double> number(const std::vector<const PDFToken*>& operands,
                                      std::size_t fromEnd) {
    if (fromEnd >= operands.size()) {
      return std::nullopt;
    }
    const std::optional<double> value = operands[operands.size() - 1 - fromEnd]->number();
    return value && std::isfinite(*value) ? value : std::nullopt;
  }

  // The path is kept only as the bounding box of its points. Each point is transformed at once,
  // because a later cm must not move points already added.
  void addPoint(double x, double y) {
    const Point p = g_.ctm.apply({x, y});
    path_ = path_.unionWith(Rect{p.x, p.y, 0, 0});
  }

  // Ends the current path and records its box if a paint that applies here is a hidden pattern.
  // The path is dropped in either case, as a painting operator leaves none behind.
  void paint(bool fill, bool stroke) {
    if (!path_.isNull() && ((fill && g_.fillHidden) || (stroke && g_.strokeHidden))) {
      Rect area = path_;
      if (stroke && g_.strokeHidden) {
        // A matrix can stretch the two axes differently; the larger factor is used so that the
        // widened box is not too narrow in either direction.
        const double scale =
            std::max(std::hypot(g_.ctm.a, g_.ctm.b), std::hypot(g_.ctm.c, g_.ctm.d));
        // Half the line lies on each side of the path. Width 2 under a scale of 3 widens the box
        // by 2 * 3 / 2 = 3 on every side; widths below 1 are taken as 1, so a hairline still gets
        // a margin.
        const double half = std::max(g_.lineWidth, 1.0) * scale / 2;
        area = area.insetBy(-half, -half);
      }
      areas.push_back(Quad::of(area));
    }
    path_ = Rect::null();
  }

  // Tells whether scn or SCN selects a hidden pattern. The pattern name comes last, after any
  // colour components; operands that end in a number are a plain colour and give false, which also
  // clears an earlier hidden pattern.
  bool hiddenPattern(const std::vector<const PDFToken*>& operands, const Frame& frame) {
    if (operands.empty() || operands.back()->kind != PDFToken::Kind::name) {
      return false;
    }
    const std::optional<std::string> key = operands.back()->lookupKey();
    const OptHandle patterns =
        frame.resources ? document_.get(*frame.resources, "/Pattern") : std::nullopt;
    const OptHandle pattern = key && patterns && document_.isDictionary(*patterns)
                                  ? document_.get(*patterns, *key)
                                  : std::nullopt;
    return pattern && hidden_.pattern(*pattern, frame.resources);
  }

  // PDF paints an image into the unit square of user space, so its four transformed corners are
  // the area, even when rotated or skewed.
  void unitSquare() {
    areas.push_back(Quad{
        {g_.ctm.apply({0, 0}), g_.ctm.apply({1, 0}), g_.ctm.apply({1, 1}), g_.ctm.apply({0, 1})}});
  }

  // Handles Do: an image can only matter as a stencil, while a form is walked as further content
  // at the next depth.
  void draw(const std::vector<const PDFToken*>& operands, const Frame& frame) {
    if (operands.empty() || operands.back()->kind != PDFToken::Kind::name) {
      return;
    }
    const std::optional<std::string> key = operands.back()->lookupKey();
    const OptHandle xobjects =
        frame.resources ? document_.get(*frame.resources, "/XObject") : std::nullopt;
    const OptHandle object = key && xobjects && document_.isDictionary(*xobjects)
                                 ? document_.get(*xobjects, *key)
                                 : std::nullopt;
    if (!object || !document_.isStream(*object)) {
      return;
    }
    const OptHandle dictionary = document_.dictionary(*object);
    const OptHandle subtype = subtypeOf(document_, *object);
    if (subtype && document_.name(*subtype) == "/Image") {
      const OptHandle mask = dictionary ? document_.get(*dictionary, "/ImageMask") : std::nullopt;
      // An image mask is painted in the current fill colour, so a hidden pattern shows through it.
      // Other images bring their own colours and ignore the fill.
      if (g_.fillHidden && mask && document_.isBool(*mask) && document_.boolValue(*mask)) {
        unitSquare();
      }
      return;
    }
    if (!subtype || document_.name(*subtype) != "/Form") {
      return;
    }
    // Drawing a form behaves as if wrapped in q and Q. The text matrices are not part of Graphics
    // and have to be saved beside it.
    const Graphics saved = g_;
    const AffineTransform savedTm = tm_, savedTlm = tlm_;
    if (const std::optional<std::vector<double>> m = numbers(
            document_, dictionary ? document_.get(*dictionary, "/Matrix") : std::nullopt, 6)) {
      // The form's matrix acts first and the current one after it, so form coordinates end up in
      // page space.
      g_.ctm = AffineTransform{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]} * g_.ctm;
    }
    stream(*object, resourcesOf(document_, *object, frame.resources), frame.depth + 1);
    g_ = saved;
    tm_ = savedTm;
    tlm_ = savedTlm;
  }

  // In "/F1 12 Tf" the name stands second to last and the size last. They are read independently,
  // so a usable size is taken even when the name is not.
  void setFont(const std::vector<const PDFToken*>& operands, const Frame& frame) {
    if (operands.size() >= 2 && operands[operands.size() - 2]->kind == PDFToken::Kind::name &&
        operands[operands.size() - 2]->text()) {
      const std::string& name = *operands[operands.size() - 2]->text();
      g_.font = frame.fonts->decoder(name);
      const OptHandle fontDictionary =
          frame.resources ? document_.get(*frame.resources, "/Font") : std::nullopt;
      const std::optional<std::string> key = operands[operands.size() - 2]->lookupKey();
      g_.fontHandle = fontDictionary && key && document_.isDictionary(*fontDictionary)
                          ? document_.get(*fontDictionary, *key)
                          : std::nullopt;
      // Kept with the font because a form may show text in a font set by its caller; a Type 3 font
      // without resources must then fall back on the place where it was found, not on the form's
      // resources.
      g_.fontResources = frame.resources;
    }
    if (const std::optional<double> size = number(operands, 0)) {
      g_.fontSize = *size;
    }
  }

  // Moves relative to the start of the line, not to where the last glyph ended. This also makes
  // the position known again after text whose widths could not be read, since the line start was
  // not affected by it.
  void moveLine(double tx, double ty) {
    tlm_ = AffineTransform::translation(tx, ty) * tlm_;
    tm_ = tlm_;
    tmKnown_ = true;
  }

  // A Type 3 glyph's box in glyph space: its procedure's d1 box, else the font's /FontBBox;
  // read once per font and glyph.
  std::optional<Rect> type3Box(const std::optional<std::string>& name) {
    // A glyph without a name shares the key "" within its font. A box that could not be found is
    // stored as well, so it is not looked for again.
    const auto key = std::make_pair(g_.fontHandle ? document_.objectID(*g_.fontHandle) : ObjectID{},
                                    name.value_or(""));
    if (const auto found = type3Boxes_.find(key); found != type3Boxes_.end()) {
      return found->second;
    }
    const std::optional<Rect> box = readType3Box(name);
    type3Boxes_.emplace(key, box);
    return box;
  }

  std::optional<Rect> readType3Box(const std::optional<std::string>& name) {
    if (name && g_.fontHandle) {
      const OptHandle procedures = document_.get(*g_.fontHandle, "/CharProcs");
      const OptHandle procedure = procedures && document_.isDictionary(*procedures)
                                      ? document_.get(*procedures, "/" + *name)
                                      : std::nullopt;
      if (procedure && document_.isStream(*procedure)) {
        if (const std::optional<Bytes> data = document_.streamData(*procedure)) {
          std::vector<double> values;
          for (const PDFToken& token : ContentTokenizer::tokenize(*data)) {
            if (token.kind != PDFToken::Kind::op) {
              if (const std::optional<double> v = token.number()) {
                values.push_back(*v);
              }
              continue;
            }
            // d1 takes two advance values and then the box. "500 0 10 -20 480 700 d1" gives a box
            // from (10, -20) to (480, 700).
            if (token.isOperator("d1") && values.size() >= 6 &&
                std::all_of(values.end() - 4, values.end(),
                            [](double v) { return std::isfinite(v); })) {
              const std::size_t n = values.size();
              return Rect::fromEdges(values[n - 4], values[n - 3], values[n - 2], values[n - 1]);
            }
            // Only the first operator is considered: d1 has to open the procedure, and anything
            // else there means the font's own box must serve.
            break;
          }
        }
      }
    }
    const std::optional<std::vector<double>> bbox =
        g_.fontHandle ? numbers(document_, document_.get(*g_.fontHandle, "/FontBBox"), 4)
                      : std::nullopt;
    if (!bbox) {
      return std::nullopt;
    }
    const Rect box = Rect::fromEdges((*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]);
    // A box without area, such as one of four zeros, bounds nothing. Returning no box makes show
    // cover the page instead.
    if (box.width <= 0 || box.height <= 0) {
      return std::nullopt;
    }
    return box;
  }

  // Steps through the glyphs of a text-showing operator, adding an area for each hidden one. The
  // text matrix advances even when nothing is hidden, because later text on the same line starts
  // where this text ends.
  void show(const std::string& op, const std::vector<const PDFToken*>& operands) {
    if (op == "'") {
      moveLine(0, -g_.tl);
    } else if (op == "\"") {
      // The operands are word spacing, character spacing and string, in that order. Both spacings
      // stay in force for later text and must be set before the glyphs are placed.
      const std::optional<double> aw = number(operands, 2);
      const std::optional<double> ac = number(operands, 1);
      if (aw && ac) {
        g_.tw = *aw;
        g_.tc = *ac;
      }
      moveLine(0, -g_.tl);
    }
    // Modes 0, 1 and 2 fill, stroke and do both; 4, 5 and 6 do the same and add to the clip. Modes
    // 3 and 7 paint nothing, so they appear in neither test.
    const bool paintsFill =
        g_.renderMode == 0 || g_.renderMode == 2 || g_.renderMode == 4 || g_.renderMode == 6;
    const bool paintsStroke =
        g_.renderMode == 1 || g_.renderMode == 2 || g_.renderMode == 5 || g_.renderMode == 6;
    const bool patternText = (paintsFill && g_.fillHidden) || (paintsStroke && g_.strokeHidden);
    const bool type3 = g_.fontHandle && isType3(document_, *g_.fontHandle);
    // Hidden text arises in two ways: ordinary glyphs painted with a hidden pattern, or Type 3
    // glyphs whose own procedures draw a term.
    const HiddenTerms::Glyphs* glyphs =
        type3 ? &hidden_.type3(*g_.fontHandle, g_.fontResources) : nullptr;
    const bool anyHidden =
        patternText || (glyphs && glyphs->any() && g_.renderMode != 3 && g_.renderMode != 7);
    if (operands.empty()) {
      return;
    }
    // Without a decoder there are no widths, so the position after this text is lost. The page is
    // covered whole only if this text could itself be hidden; otherwise the loss matters only to
    // later text on the line.
    if (!g_.font) {
      whole_ = whole_ || anyHidden;
      tmKnown_ = false;
      return;
    }
    // Hidden text at an unknown position cannot be given an area of its own.
    if (anyHidden && !tmKnown_) {
      whole_ = true;
    }
    std::vector<PDFToken> items;
    const PDFToken& last = *operands.back();
    // TJ holds its strings and adjustments in one array; the other operators end in a single
    // string, which is treated as a list of one.
    if (op != "TJ") {
      items.push_back(last);
    } else if (const std::vector<PDFToken>* array = last.items()) {
      items = *array;
    }
    // Glyph space is a thousandth of an em for ordinary fonts; a Type 3 font defines its own scale
    // in /FontMatrix.
    AffineTransform fontMatrix = AffineTransform::scale(0.001, 0.001);
    if (type3) {
      if (const std::optional<std::vector<double>> m =
              numbers(document_, document_.get(*g_.fontHandle, "/FontMatrix"), 6)) {
        fontMatrix = AffineTransform{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
      }
    }
    const FontDecoder& font = *g_.font;
    for (const PDFToken& item : items) {
      if (item.kind == PDFToken::Kind::string || item.kind == PDFToken::Kind::hex) {
        if (!item.bytes()) {
          continue;
        }
        for (const Glyph& glyph : font.decode(*item.bytes())) {
          // The factors apply from left to right: font size and horizontal scale, then rise, then
          // the text matrix, then the page matrix. It is rebuilt for each glyph because tm_ moves
          // with every advance.
          const AffineTransform textToPage =
              AffineTransform::scale(g_.fontSize * g_.tz, g_.fontSize) *
              AffineTransform::translation(0, g_.ts) * tm_ * g_.ctm;
          std::optional<std::string> name;
          if (const auto found = font.differences().find(glyph.code);
              found != font.differences().end()) {
            name = found->second;
          }
          const bool hiddenGlyph =
              glyphs && glyphs->holds(name) && g_.renderMode != 3 && g_.renderMode != 7;
          if (type3 && (hiddenGlyph || patternText)) {
            if (const std::optional<Rect> box = type3Box(name)) {
              areas.push_back(Quad::of(*box).applying(fontMatrix * textToPage));
            } else {
              // The glyph draws a term but nothing bounds it.
              whole_ = true;
            }
          } else if (patternText) {
            // The glyph's band over its width, a tenth of an em more on every side for what
            // reaches beyond the font's metrics.
            const Rect box = RegionTextEditor::glyphBox(font, glyph.width).insetBy(-100, -100);
            areas.push_back(Quad::of(box).applying(fontMatrix * textToPage));
          }
          // A width of 500 at size 12 is 0.5 * 12 = 6 units; with a character spacing of 0.5 and a
          // horizontal scale of 0.5 the text advances (6 + 0.5) * 0.5 = 3.25.
          const double w0 = static_cast<double>(glyph.width) * (type3 ? fontMatrix.a : 0.001);
          // Word spacing belongs to the single-byte code 32 only, so composite (Type 0) fonts do
          // not get it here.
          const double word = glyph.code == 32 && !font.isType0() ? g_.tw : 0;
          tm_ = AffineTransform::translation(g_.tz * (w0 * g_.fontSize + g_.tc + word), 0) * tm_;
        }
      } else if (const std::optional<double> n = item.number()) {
        const double scale = type3 ? fontMatrix.a : 0.001;
        // A positive adjustment moves back: 120 in an ordinary font at size 10 shifts the next
        // glyph 1.2 units to the left.
        tm_ = AffineTransform::translation(-*n * scale * g_.fontSize * g_.tz, 0) * tm_;
      }
    }
  }

  // Applies one operator to the state. Operators not listed here have no effect on the walk, and
  // operands that cannot be read generally leave the previous value in place.
  void handle(const std::string& op,
              const std::vector<const PDFToken*>& operands,
              const Frame& frame) {
    if (op == "q") {
      stack_.push_back(g_);
    } else if (op == "Q") {
      // A Q without a matching q is ignored.
      if (!stack_.empty()) {
        g_ = stack_.back();
        stack_.pop_back();
      }
    } else if (op == "cm") {
      if (auto m = RegionTextEditor::matrixOperand(operands)) {
        g_.ctm = *m * g_.ctm;
      }
    } else if (op == "w") {
      if (const std::optional<double> width = number(operands, 0)) {
        g_.lineWidth = std::abs(*width);
      }
    } else if (op == "scn" || op == "SCN") {
      (op == "scn" ? g_.fillHidden : g_.strokeHidden) = hiddenPattern(operands, frame);
    } else if (op == "cs" || op == "sc" || op == "g" || op == "rg" || op == "k") {
      // A pattern is selected only through scn, so every other way of setting the fill colour or
      // its space ends a hidden pattern.
      g_.fillHidden = false;
    } else if (op == "CS" || op == "SC" || op == "G" || op == "RG" || op == "K") {
      g_.strokeHidden = false;
    } else if (op == "m" || op == "l") {
      if (auto x = number(operands, 1), y = number(operands, 0); x && y) {
        addPoint(*x, *y);
      }
    } else if (op == "c" || op == "v" || op == "y") {
      // Control points are added along with end points: a Bézier curve stays inside their hull, so
      // the box holds it without computing the curve. Pairs are read from the end, up to three for
      // c and two for v and y.
      for (std::size_t i = 0; i + 1 < operands.size() && i < 6; i += 2) {
        if (auto x = number(operands, i + 1), y = number(operands, i); x && y) {
          addPoint(*x, *y);
        }
      }
    } else if (op == "re") {
      auto x = number(operands, 3), y = number(operands, 2), w = number(operands, 1),
           h = number(operands, 0);
      if (x && y && w && h) {
        // All four corners are needed, since a rotated matrix can make any of them the extreme
        // one; this also covers negative widths and heights.
        addPoint(*x, *y);
        addPoint(*x + *w, *y);
        addPoint(*x + *w, *y + *h);
        addPoint(*x, *y + *h);
      }
    } else if (op == "f" || op == "F" || op == "f*") {
      paint(true, false);
    } else if (op == "S" || op == "s") {
      paint(false, true);
    } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
      paint(true, true);
    } else if (op == "n") {
      // The path ends unpainted, as after setting a clip, and must not leak into the next one.
      path_ = Rect::null();
    } else if (op == "Do") {
      draw(operands, frame);
    } else if (op == "EI") {
      if (g_.fillHidden) {
        unitSquare();  // an inline image: a mask painted in the pattern, or covered anyway
      }
    } else if (op == "BT") {
      // A text object starts with both matrices at identity, which also ends any doubt about the
      // position.
      tm_ = tlm_ = AffineTransform::identity();
      tmKnown_ = true;
    } else if (op == "Tf") {
      setFont(operands, frame);
    } else if (op == "Tc") {
      g_.tc = number(operands, 0).value_or(g_.tc);
    } else if (op == "Tw") {
      g_.tw = number(operands, 0).value_or(g_.tw);
    } else if (op == "Tz") {
      // The operand is a percentage: 50 becomes 0.5. The old factor is multiplied by 100 first so
      // that the division leaves it as it was.
      g_.tz = number(operands, 0).value_or(g_.tz * 100) / 100;
    } else if (op == "TL") {
      g_.tl = number(operands, 0).value_or(g_.tl);
    } else if (op == "Ts") {
      g_.ts = number(operands, 0).value_or(g_.ts);
    } else if (op == "Tr") {
      if (const std::optional<double> mode = number(operands, 0)) {
        g_.renderMode = RegionTextState::renderModeFrom(*mode);
      }
    } else if (op == "Td" || op == "TD") {
      if (auto tx = number(operands, 1), ty = number(operands, 0); tx && ty) {
        moveLine(*tx, *ty);
        if (op == "TD") {
          // "0 -14 TD" moves down by 14 and sets the leading to 14, so a following T* moves down
          // by the same amount.
          g_.tl = -*ty;
        }
      }
    } else if (op == "Tm") {
      if (auto m = RegionTextEditor::matrixOperand(operands)) {
        // Tm replaces both matrices instead of adding to them.
        tm_ = tlm_ = *m;
        tmKnown_ = true;
      }
    } else if (op == "T*") {
      moveLine(0, -g_.tl);
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      show(op, operands);
    }
  }

  const QPDFDocument& document_;
  HiddenTerms& hidden_;
  FontScope::SharedDecoders decoders_;
  Graphics g_;
  // One stack and one state for all content streams of the page, so a q in one stream can be
  // closed by a Q in the next.
  std::vector<Graphics> stack_;
  // The position of the next glyph and the start of the current line. They stand outside Graphics,
  // so q and Q leave them alone.
  AffineTransform tm_, tlm_;
  // False after text whose widths could not be read, until BT, Tm or a line move sets the position
  // anew.
  bool tmKnown_ = true;
  Rect path_ = Rect::null();
  // Once set it stays set for the rest of the page.
  bool whole_ = false;
  int walks_ = 0;
  std::map<std::pair<ObjectID, std::string>, std::optional<Rect>> type3Boxes_;
};

}  // namespace

std::vector<Quad> DrawnTermAreas::ofPage(const QPDFDocument& document,
                                         std::int64_t index,
                                         const std::vector<std::string>& terms) {
  std::vector<std::string> kept;
  for (const std::string& term : terms) {
    if (!term.empty()) {
      kept.push_back(term);
    }
  }
  const OptHandle page = document.page(index);
  if (!page || kept.empty()) {
    return {};
  }
  const OptHandle resources = document.getInherited(*page, "/Resources");
  HiddenTerms hidden(document, kept);
  // Cheap way out for pages whose resources hold no such pattern or glyph: their content is not
  // tokenized.
  if (!hidden.anyOnPage(resources, 0)) {
    return {};
  }
  // The same Walk takes all streams in order, because PDF treats a page's content streams as one
  // continuous content.
  Walk walk(document, hidden);
  for (ObjectHandle stream : document.pageContentStreams(*page)) {
    walk.stream(stream, resources, 0);
  }
  if (walk.whole()) {
    return {Quad::of(PageGeometry::read(*page, document).media.standardized())};
  }
  std::vector<Quad> areas;
  for (const Quad& area : walk.areas) {
    if (area.isFinite()) {
      areas.push_back(area);
    }
  }
  return areas;
}

std::vector<Quad> DrawnTermAreas::ofReading(const ContentEditor::PageReading& reading,
                                            const std::vector<TextMatch>& matches,
                                            const Rect& media) {
  // The fallback for every case in which a matched glyph cannot be placed reliably.
  const std::vector<Quad> whole{Quad::of(media.standardized())};
  // An incomplete reading cannot be relied on for positions, so one match is enough to cover the
  // page; without matches there is nothing to cover.
  if (!reading.complete && !matches.empty()) {
    return whole;
  }
  std::vector<Quad> areas;
  std::set<std::int64_t> placed;
  for (const TextMatch& match : matches) {
    for (std::size_t at = match.location;
         at < match.location + match.length && at < reading.glyphOf.size(); ++at) {
      const std::int64_t index = reading.glyphOf[at];
      // Negative means that no glyph belongs to this character. A glyph can stand for several
      // characters or lie in two overlapping ranges, and is placed only once.
      if (index < 0 || !placed.insert(index).second) {
        continue;
      }
      const ContentEditor::GlyphPlace& glyph = reading.glyphs[static_cast<std::size_t>(index)];
      const ContentEditor::ShowPlace& show = reading.shows[glyph.show];
      if (show.font->widthsInDoubt()) {
        return whole;  // where the glyph stands depends on the reader
      }
      // The same margin as in Walk::show: 100 glyph units on each side, or 1.2 units at font size
      // 12.
      const Rect box = RegionTextEditor::glyphBox(*show.font, glyph.width).insetBy(-100, -100);
      // The same order of factors as in Walk::show, with the glyph's offset within its show and
      // the matrix stored for that show in place of the running text matrix.
      const Quad area =
          Quad::of(box).applying(AffineTransform::scale(0.001, 0.001) *
                                 AffineTransform::scale(show.fontSize * show.tz, show.fontSize) *
                                 AffineTransform::translation(glyph.x, show.rise) * show.space);
      if (!area.isFinite()) {
        return whole;
      }
      areas.push_back(area);
    }
  }
  return areas;
}

std::map<std::int64_t, std::vector<Quad>> DrawnTermAreas::ofFile(const std::filesystem::path& file,
                                                                 const TermsByPage& termsByPage) {
  std::map<std::int64_t, std::vector<Quad>> byPage;
  std::unique_ptr<QPDFDocument> document;
  // Only opening the file is guarded: one that cannot be opened yields an empty map, while an
  // exception from reading a page goes on to the caller.
  try {
    document = std::make_unique<QPDFDocument>(file);
  } catch (const QPDFError&) {
    return byPage;
  }
  for (const auto& [page, terms] : termsByPage) {
    std::vector<Quad> areas = ofPage(*document, page, terms);
    // Pages without areas get no entry, so every list in the result holds at least one quad.
    if (!areas.empty()) {
      byPage.emplace(page, std::move(areas));
    }
  }
  return byPage;
}

}  // namespace velkano
