/*
 * Removes glyphs from PDF content streams by replaying the text state and testing each glyph's box
 * against the drawn polygons. A stream is turned into tokens, and a walk copies them to an output
 * list while updating the text state at each operator. Show operators go through
 * processShowString, which decides glyph by glyph and returns a replacement array. Where glyphs
 * went, the walk writes a TJ instead and later drops the text repeated in inline marked-content
 * properties. The state, font collections and box list belong to the caller and change in place,
 * so a page's streams must come in drawing order.
 */
#include "region/region_text_editor.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "model/region_geometry.h"
#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"

namespace velkano {

namespace {

bool isStringItem(const PDFToken& token) {
  return token.kind == PDFToken::Kind::string || token.kind == PDFToken::Kind::hex;
}

// One walk over the tokens of a stream. Operands are appended to `out` as they come;
// `pending` holds their positions there until the next operator.
class StreamWalk {
 public:
  StreamWalk(FontScope& fonts,
             const QPDFDocument& document,
             OptHandle resources,
             const std::vector<RegionTextEditor::Polygon>& polygons,
             RegionTextState& state,
             RegionTextEditor::FontSet& matchedFonts,
             RegionTextEditor::FontMap& fontsTouched,
             std::vector<Rect>& removedBoxes,
             bool clearInvisibleText)
      : fonts_(fonts),
        document_(document),
        resources_(resources),
        polygons_(polygons),
        state_(state),
        matchedFonts_(matchedFonts),
        fontsTouched_(fontsTouched),
        removedBoxes_(removedBoxes),
        clearInvisibleText_(clearInvisibleText) {}

  // Operands reach the output before their operator is known. For /F1 12 Tf, pending_ holds two
  // positions, operand(0) is 12 and operand(1) is the name. Clearing the list after each operator
  // keeps old operands from being taken for those of the next one.
  void walk(std::vector<PDFToken> tokens) {
    for (PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        pending_.push_back(out_.size());
        out_.push_back(std::move(token));
        continue;
      }
      handle(std::move(token));
      pending_.clear();
    }
  }

  // Ends the walk and is meant to be called once, as it moves the tokens and the result out. Open
  // sequences are closed first because closing them is what fills dropped_.
  RegionTextEditor::StreamEdit finish() {
    while (!open_.empty()) {
      closeSequence();  // a sequence left open at the end of the stream
    }
    if (dropped_.empty()) {
      edit_.data = ContentTokenizer::serialize(out_);
    } else {
      std::vector<PDFToken> kept;
      kept.reserve(out_.size());
      for (std::size_t i = 0; i < out_.size(); ++i) {
        if (dropped_.count(i) == 0) {
          kept.push_back(std::move(out_[i]));
        }
      }
      edit_.data = ContentTokenizer::serialize(kept);
    }
    return std::move(edit_);
  }

 private:
  const PDFToken* operand(std::size_t fromEnd) const {
    if (fromEnd >= pending_.size()) {
      return nullptr;
    }
    return &out_[pending_[pending_.size() - 1 - fromEnd]];
  }
  std::optional<double> numberOperand(std::size_t fromEnd) const {
    const PDFToken* token = operand(fromEnd);
    return token ? token->number() : std::nullopt;
  }
  std::vector<const PDFToken*> operands() const {
    std::vector<const PDFToken*> result;
    result.reserve(pending_.size());
    for (std::size_t position : pending_) {
      result.push_back(&out_[position]);
    }
    return result;
  }

  // A marked-content sequence open at the current point: its inline properties (the
  // positions of "<<" and ">>" in out_) or the name of its /Properties resource.
  struct OpenSequence {
    std::optional<std::pair<std::size_t, std::size_t>> dictionary;
    std::optional<std::string> resourceName;
    bool glyphRemoved = false;
  };

  void openSequence(bool withProperties) {
    OpenSequence sequence;
    const PDFToken* last = withProperties ? operand(0) : nullptr;
    if (last != nullptr && last->kind == PDFToken::Kind::dictClose) {
      // Back through nested dictionaries to the "<<" that opens the operand.
      const std::size_t close = pending_.back();
      std::size_t depth = 0;
      // The first decrement skips the closing token itself. For << /A << /B 1 >> >> the inner >>
      // raises depth to 1, the inner << brings it back to 0, and the outer << is then met at depth
      // 0 and taken. If none matches, dictionary stays unset.
      for (std::size_t j = pending_.size() - 1; j-- > 0;) {
        const PDFToken& token = out_[pending_[j]];
        if (token.kind == PDFToken::Kind::dictClose) {
          ++depth;
        } else if (token.kind == PDFToken::Kind::dictOpen) {
          if (depth == 0) {
            sequence.dictionary = std::make_pair(pending_[j], close);
            break;
          }
          --depth;
        }
      }
    } else if (last != nullptr && last->kind == PDFToken::Kind::name && last->text()) {
      sequence.resourceName = *last->text();
    }
    open_.push_back(std::move(sequence));
  }

  // Where a glyph of the sequence went, the text its properties carry goes too: inline
  // entries are left out when writing; a named dictionary, which other sequences and pages
  // may share, is reported instead.
  void closeSequence() {
    const OpenSequence sequence = std::move(open_.back());
    open_.pop_back();
    if (!sequence.glyphRemoved) {
      return;
    }
    if (sequence.dictionary) {
      for (std::size_t key : ContentEditor::textPropertyPositions(out_, sequence.dictionary->first,
                                                                  sequence.dictionary->second)) {
        // The key and the token after it are only marked here. Erasing them now would shift the
        // positions that open_ and dropped_ hold.
        dropped_.insert(key);
        dropped_.insert(key + 1);
      }
    } else if (sequence.resourceName && resources_) {
      // qpdf holds keys with their "#xx" escapes decoded.
      const OptHandle properties = document_.get(*resources_, "/Properties");
      const OptHandle named =
          properties && document_.isDictionary(*properties)
              ? document_.get(*properties,
                              "/" + PDFToken::decodeNameEscapes(*sequence.resourceName))
              : std::nullopt;
      if (named && document_.isDictionary(*named)) {
        for (std::string_view key : ContentEditor::textPropertyKeys) {
          edit_.tagTextStayed =
              edit_.tagTextStayed || document_.hasKey(*named, "/" + std::string(key));
        }
      }
    }
  }

  // With a leading of 14 the start of the line moves down 14 units in text space. tm restarts from
  // there, which discards the advance of the glyphs already shown.
  void nextLine() {
    state_.tlm = AffineTransform::translation(0, -state_.graphics.tl) * state_.tlm;
    state_.tm = state_.tlm;
  }

  void moveLine(bool setLeading) {
    std::optional<double> tx = numberOperand(1);
    std::optional<double> ty = numberOperand(0);
    if (!tx || !ty) {
      return;
    }
    state_.tlm = AffineTransform::translation(*tx, *ty) * state_.tlm;
    state_.tm = state_.tlm;
    if (setLeading) {
      state_.graphics.tl = -*ty;
    }
  }

  // Keeps the old value when the operand is missing or not a number. The divisor serves Tz, which
  // is given in percent: 50 Tz stores 0.5.
  void setNumber(double& field, double divisor = 1) {
    if (std::optional<double> value = numberOperand(0)) {
      field = *value / divisor;
    }
  }

  void setFont() {
    const PDFToken* name = operand(1);
    if (name && name->kind == PDFToken::Kind::name && name->text()) {
      state_.graphics.font = fonts_.decoder(*name->text());
    }
    setNumber(state_.graphics.fontSize);
  }

  void handle(PDFToken op) {
    const std::string& text = *op.text();
    RegionTextState::Graphics& g = state_.graphics;
    if (text == "BT" || text == "ET") {
      state_.tm = state_.tlm = AffineTransform::identity();
    } else if (text == "q") {
      state_.save();
    } else if (text == "Q") {
      state_.restore();
    } else if (text == "cm") {
      if (auto m = RegionTextEditor::matrixOperand(operands())) {
        g.ctm = *m * g.ctm;
      }
    } else if (text == "Tf") {
      setFont();
    } else if (text == "Tc") {
      setNumber(g.tc);
    } else if (text == "Tw") {
      setNumber(g.tw);
    } else if (text == "Tz") {
      setNumber(g.tz, 100);
    } else if (text == "TL") {
      setNumber(g.tl);
    } else if (text == "Ts") {
      setNumber(g.ts);
    } else if (text == "Tr") {
      if (std::optional<double> mode = numberOperand(0)) {
        g.renderMode = RegionTextState::renderModeFrom(*mode);
      }
    } else if (text == "Td" || text == "TD") {
      moveLine(text == "TD");
    } else if (text == "Tm") {
      if (auto m = RegionTextEditor::matrixOperand(operands())) {
        state_.tm = state_.tlm = *m;
      }
    } else if (text == "T*") {
      nextLine();
    } else if (text == "BMC" || text == "BDC") {
      if (open_.size() < kMaxOpenSequences) {
        openSequence(text == "BDC");
      } else {
        ++unopened_;
      }
    } else if (text == "EMC") {
      // Sequences past the limit are the innermost, so their EMCs come first and are counted off
      // before a tracked one is closed. With 257 open, the first EMC lowers unopened_ from 1 to 0
      // and the next closes the 256th entry.
      if (unopened_ > 0) {
        --unopened_;
      } else if (!open_.empty()) {
        closeSequence();
      }
    } else if (text == "Tj" || text == "TJ" || text == "'" || text == "\"") {
      show(std::move(op));
      return;
    }
    out_.push_back(std::move(op));
  }

  void show(PDFToken op) {
    const std::string text = *op.text();
    bool quote = text == "\"";
    bool usable = state_.graphics.font != nullptr && !pending_.empty();
    // The line move has to precede the glyph test, as the string is drawn on the new line. The
    // double quote operator also sets word and character spacing first, and without both numbers
    // it counts as unusable.
    if (text == "'") {
      nextLine();
    } else if (quote) {
      std::optional<double> aw = numberOperand(2);
      std::optional<double> ac = numberOperand(1);
      usable = usable && aw && ac;
      if (usable) {
        state_.graphics.tw = *aw;
        state_.graphics.tc = *ac;
        nextLine();
      }
    }
    if (!usable) {
      if (clearInvisibleText_ && state_.graphics.invisible()) {
        edit_.unremovedInvisibleText = true;
      }
      out_.push_back(std::move(op));
      return;
    }
    const PDFToken& last = *operand(0);
    // Items are copies, because replaceShow later cuts the operand out of out_. A TJ operand that
    // is not an array leaves the list empty, so nothing is removed and the operator stays as it
    // is.
    std::vector<PDFToken> items;
    if (text != "TJ") {
      items.push_back(last);
    } else if (const std::vector<PDFToken>* array = last.items()) {
      items = *array;
    }
    std::shared_ptr<const FontDecoder> font = state_.graphics.font;
    RegionTextEditor::ShowResult result = RegionTextEditor::processShowString(
        items, *font, polygons_, state_, removedBoxes_, clearInvisibleText_);
    edit_.unremovedInvisibleText = edit_.unremovedInvisibleText || result.invisibleTextStayed;
    if (result.removed == 0) {
      out_.push_back(std::move(op));
      return;
    }
    replaceShow(text, std::move(result.replacement));
    // All open sequences are marked, not just the innermost, because the properties of an outer
    // one may repeat the same text.
    for (OpenSequence& sequence : open_) {
      sequence.glyphRemoved = true;
    }
    edit_.tagTextStayed = edit_.tagTextStayed || unopened_ > 0;
    matchedFonts_.insert(font->objectID());
    fontsTouched_[font->objectID()] = font;
    edit_.removedGlyphs += result.removed;
    edit_.clearedInvisibleGlyphs += result.removedInvisible;
    edit_.changed = true;
  }

  // Cuts the show operand (for ", its spacing operands too) and what follows out of the
  // output and writes the rewritten operator in its place.
  void replaceShow(const std::string& text, PDFToken replacement) {
    bool quote = text == "\"";
    // The double quote operator takes word spacing, character spacing and string, so its cut
    // starts three operands back; show has checked that they exist. Positions recorded for open
    // sequences and in dropped_ lie before the cut and stay valid.
    std::size_t cut = pending_[pending_.size() - (quote ? 3 : 1)];
    std::vector<PDFToken> spacing;
    if (quote) {
      spacing = {out_[cut], out_[cut + 1]};
    }
    out_.resize(cut);
    // TJ neither sets spacing nor moves to a new line, so those effects of the old operator are
    // written out separately. 1 0.5 (AB) " becomes 1 Tw 0.5 Tc T*, then the array and TJ.
    if (quote) {
      out_.push_back(std::move(spacing[0]));
      out_.push_back(PDFToken::makeOperator("Tw"));
      out_.push_back(std::move(spacing[1]));
      out_.push_back(PDFToken::makeOperator("Tc"));
    }
    if (text == "'" || quote) {
      out_.push_back(PDFToken::makeOperator("T*"));
    }
    out_.push_back(std::move(replacement));
    out_.push_back(PDFToken::makeOperator("TJ"));
  }

  // Sequences nested deeper than this are not tracked: a glyph removed inside one is
  // reported like a named dictionary's text.
  static constexpr std::size_t kMaxOpenSequences = 256;

  FontScope& fonts_;
  const QPDFDocument& document_;
  OptHandle resources_;
  const std::vector<RegionTextEditor::Polygon>& polygons_;
  RegionTextState& state_;
  RegionTextEditor::FontSet& matchedFonts_;
  RegionTextEditor::FontMap& fontsTouched_;
  std::vector<Rect>& removedBoxes_;
  bool clearInvisibleText_;
  std::vector<PDFToken> out_;
  std::vector<std::size_t> pending_;
  std::vector<OpenSequence> open_;
  std::size_t unopened_ = 0;                 // BMC/BDC past kMaxOpenSequences still open
  std::unordered_set<std::size_t> dropped_;  // out_ positions left out when writing
  RegionTextEditor::StreamEdit edit_;
};

// Whether the glyph box (glyph space) meets a polygon once the polygon is mapped back
// through the glyph matrix.
bool touchesRegion(const AffineTransform& glyphMatrix,
                   const Rect& box,
                   const std::vector<RegionTextEditor::Polygon>& polygons) {
  // The negated comparison rejects a NaN determinant too. A font size or horizontal scale of zero
  // flattens the glyph, and such a matrix cannot be inverted.
  if (!(std::abs(glyphMatrix.determinant()) > 1e-12)) {
    return false;
  }
  std::optional<AffineTransform> inverse = glyphMatrix.inverted();
  if (!inverse) {
    return false;
  }
  // Moving the polygon into glyph space keeps the glyph box upright, so rotated or skewed text
  // needs no case of its own.
  std::vector<Point> mapped;
  for (const RegionTextEditor::Polygon& polygon : polygons) {
    mapped.clear();
    for (const Point& p : polygon) {
      mapped.push_back(inverse->apply(p));
    }
    if (RegionGeometry::rectIntersectsPolygon(mapped, box)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The box is in thousandths of the font size, measured from the baseline. Metrics of 0 fall back
// to 800 and -200, which gives a height of 1000. A width of 0 becomes 1 and the height is at least
// 1, so a glyph without extent can still be hit.
Rect RegionTextEditor::glyphBox(const FontDecoder& font, std::int64_t width) {
  double ascent = font.ascent() == 0 ? 800 : font.ascent();
  double descent = font.descent() == 0 ? -200 : font.descent();
  double w = width == 0 ? 1 : static_cast<double>(width);
  return Rect{0, descent, w, std::max(ascent - descent, 1.0)}.standardized();
}

// Reads the last six operands, so surplus ones in front are ignored. A missing or non-numeric
// value yields nothing, and the walk then keeps its current matrix.
std::optional<AffineTransform> RegionTextEditor::matrixOperand(
    const std::vector<const PDFToken*>& operands) {
  if (operands.size() < 6) {
    return std::nullopt;
  }
  double v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    std::optional<double> number = operands[operands.size() - 6 + i]->number();
    if (!number) {
      return std::nullopt;
    }
    v[i] = *number;
  }
  return AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
}

RegionTextEditor::ShowResult RegionTextEditor::processShowString(
    const std::vector<PDFToken>& items,
    const FontDecoder& font,
    const std::vector<Polygon>& polygons,
    RegionTextState& state,
    std::vector<Rect>& removedBoxes,
    bool clearInvisibleText) {
  const RegionTextState::Graphics& g = state.graphics;
  // Clearing overrides the polygons: each decoded glyph of invisible text goes, wherever it lies.
  bool clearing = clearInvisibleText && g.invisible();
  ShowResult result;
  ContentEditor::RemovalSet removed;
  // Counts glyphs across the whole operand, not per string: with one-byte codes, C in [(AB) -250
  // (C)] has index 2. Numbers between strings are not counted.
  std::int64_t index = 0;
  for (const PDFToken& item : items) {
    if (isStringItem(item) && item.bytes()) {
      std::vector<Glyph> glyphs = font.decode(*item.bytes());
      if (clearing && !item.bytes()->empty() && glyphs.empty()) {
        result.invisibleTextStayed = true;
      }
      for (const Glyph& glyph : glyphs) {
        // The leftmost matrix applies first: glyph units are scaled to text units, shifted by the
        // rise, then placed by tm and ctm. At size 12 with tz 1, a width of 500 becomes 6.
        AffineTransform glyphMatrix =
            AffineTransform::scale(g.fontSize * g.tz / 1000, g.fontSize / 1000) *
            AffineTransform::translation(0, g.ts) * state.tm * g.ctm;
        Rect box = glyphBox(font, glyph.width);
        bool gone = clearing || (!polygons.empty() && touchesRegion(glyphMatrix, box, polygons));
        if (gone) {
          removed.insert(index);
          result.removedInvisible += clearing ? 1 : 0;
          removedBoxes.push_back(box.applying(glyphMatrix));
        }
        // Word spacing belongs to the single-byte code 32, hence the Type0 exception. Size 12,
        // width 500, tc 0.5 and tz 1 give an advance of 6.5. Removed glyphs advance too, so that
        // those after them are tested where they are drawn.
        double w = glyph.code == 32 && !font.isType0() ? g.tw : 0;
        double tx = g.tz * (g.tc + g.fontSize * static_cast<double>(glyph.width) / 1000 + w);
        state.tm = AffineTransform::translation(tx, 0) * state.tm;
        ++index;
      }
    } else if (std::optional<double> n = item.number()) {
      // Numbers in the array are subtracted, in thousandths of the font size: -250 at size 12 and
      // tz 1 moves the next glyph 3 units forward.
      state.tm = AffineTransform::translation(-*n / 1000 * g.fontSize * g.tz, 0) * state.tm;
    }
  }
  if (removed.empty()) {
    result.replacement = PDFToken::makeArray(items);
    return result;
  }
  result.removed = static_cast<std::int64_t>(removed.size());
  result.replacement = ContentEditor::rewriteShow(items, font, removed, 0, g.fontSize, g.tc,
                                                  font.isType0() ? 0 : g.tw, g.tz);
  return result;
}

RegionTextEditor::StreamEdit RegionTextEditor::edit(std::string_view content,
                                                    OptHandle resources,
                                                    const QPDFDocument& document,
                                                    const std::vector<Polygon>& polygons,
                                                    RegionTextState& state,
                                                    FontSet& matchedFonts,
                                                    FontMap& fontsTouched,
                                                    std::vector<Rect>& removedBoxes,
                                                    bool clearInvisibleText) {
  // The state comes in as the previous stream left it and goes out as this one leaves it, while
  // marked-content sequences are tracked within a single call.
  FontScope fonts(document, resources);
  StreamWalk walk(fonts, document, resources, polygons, state, matchedFonts, fontsTouched,
                  removedBoxes, clearInvisibleText);
  walk.walk(OptionalContentStripper::stripFolded(content));
  return walk.finish();
}

}  // namespace velkano
