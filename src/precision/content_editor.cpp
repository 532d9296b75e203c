#include "precision/content_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pdf/content_tokenizer.h"
#include "pdf/glyph_names.h"
#include "pdf/optional_content_stripper.h"
#include "pdf/pdf_text_string.h"
#include "pdf/text_search.h"
#include "pdf/utf8.h"
#include "platform/geometry.h"

namespace velkano {

namespace {

bool isStringToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::string || t.kind == PDFToken::Kind::hex;
}

bool isNumberToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::number;
}

// The next-line shows written out as what they stand for, so their text is edited like any
// other: "S '" is "T* S Tj", and "aw ac S \"" is "aw Tw ac Tc T* S Tj". A quote operator
// whose operands are not of those kinds stays as it is.
std::vector<PDFToken> expandQuoteShows(std::vector<PDFToken> tokens) {
  if (std::none_of(tokens.begin(), tokens.end(), [](const PDFToken& token) {
        return token.isOperator("'") || token.isOperator("\"");
      })) {
    return tokens;
  }
  std::vector<PDFToken> out;
  out.reserve(tokens.size());
  for (PDFToken& token : tokens) {
    bool single = token.isOperator("'");
    bool dual = token.isOperator("\"");
    std::size_t n = out.size();
    if (single && n >= 1 && isStringToken(out[n - 1])) {
      PDFToken shown = std::move(out[n - 1]);
      out.pop_back();
      out.push_back(PDFToken::makeOperator("T*"));
      out.push_back(std::move(shown));
      out.push_back(PDFToken::makeOperator("Tj"));
      continue;
    }
    if (dual && n >= 3 && isNumberToken(out[n - 3]) && isNumberToken(out[n - 2]) &&
        isStringToken(out[n - 1])) {
      PDFToken shown = std::move(out[n - 1]);
      PDFToken charSpacing = std::move(out[n - 2]);
      out.pop_back();
      out.pop_back();
      out.push_back(PDFToken::makeOperator("Tw"));
      out.push_back(std::move(charSpacing));
      out.push_back(PDFToken::makeOperator("Tc"));
      out.push_back(PDFToken::makeOperator("T*"));
      out.push_back(std::move(shown));
      out.push_back(PDFToken::makeOperator("Tj"));
      continue;
    }
    out.push_back(std::move(token));
  }
  return out;
}

// The graphics state parts that place text; q saves them and Q restores them.
struct TextState {
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
  double leading = 0;
  double rise = 0;
  AffineTransform ctm;
};

// One recorded Tj or TJ: where its operand stands (the operator follows it), the text state
// in force there and the text space its first glyph starts in (the text matrix times the
// CTM). The glyphs are those the operand showed when it was read, laid out: `firstX` and
// `lastX` are the origins of the first and the last along the baseline in text space units,
// `kerns` the TJ numbers written before a glyph (its index and their sum, ascending);
// `removed` marks those the targets took out since (empty while none is: a rewrite keeps
// every other glyph where it was).
struct Event {
  std::size_t stream = 0;
  std::size_t pos = 0;
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
  double rise = 0;
  AffineTransform space;
  // A T*, or a Td or TD with a vertical move, since the last show of its text object.
  bool afterLineMove = false;
  std::vector<Glyph> glyphs;
  double firstX = 0;
  double lastX = 0;
  std::vector<std::pair<std::size_t, double>> kerns;
  std::vector<bool> removed;

  bool isRemoved(std::size_t glyph) const { return !removed.empty() && removed[glyph]; }
};

// The items a show operand stands for: the array's items, or the string alone.
const std::vector<PDFToken>& itemsOf(const PDFToken& operand, std::vector<PDFToken>& single) {
  if (const std::vector<PDFToken>* items = operand.items()) {
    return *items;
  }
  single.assign(1, operand);
  return single;
}

// Decodes the operand's glyphs and places them; answers the advance of the whole show.
double layOut(Event& event, const PDFToken& operand) {
  event.glyphs.clear();
  event.kerns.clear();
  event.removed.clear();
  double at = 0;
  double kern = 0;
  const double scale = event.tz;
  auto add = [&](const PDFToken& item) {
    if (isNumberToken(item)) {
      const double number = item.number().value_or(0);
      kern += number;
      at -= number / 1000 * event.fontSize * scale;
      return;
    }
    if (!isStringToken(item) || !item.bytes()) {
      return;
    }
    std::vector<Glyph> shown = event.decoder->decode(*item.bytes());
    if (shown.empty()) {
      return;
    }
    if (kern != 0 && !event.glyphs.empty()) {
      event.kerns.emplace_back(event.glyphs.size(), kern);
    }
    kern = 0;
    if (event.glyphs.empty()) {
      event.firstX = at;
    }
    for (const Glyph& glyph : shown) {
      event.lastX = at;
      const bool wordSpace = glyph.code == 32 && glyph.codeBytes.size() == 1;
      const double width = static_cast<double>(glyph.width) + glyph.widthFraction;
      at += (width / 1000 * event.fontSize + event.tc + (wordSpace ? event.tw : 0)) * scale;
    }
    if (event.glyphs.empty()) {
      event.glyphs = std::move(shown);  // the one string of a Tj, the first of a TJ
    } else {
      event.glyphs.insert(event.glyphs.end(), std::make_move_iterator(shown.begin()),
                          std::make_move_iterator(shown.end()));
    }
  };
  if (const std::vector<PDFToken>* items = operand.items()) {
    for (const PDFToken& item : *items) {
      add(item);
    }
  } else {
    add(operand);
  }
  return at;
}

// A form drawn by Do: where its shows fall among the shows collected (the count before it),
// its name as written after "/", and the text state in force there.
struct Draw {
  std::size_t before = 0;
  std::string name;
  TextState state;
};

// One walk over the token lists of a page's streams in drawing order, which finds every show
// the editor can rewrite. The text state runs on from one stream into the next, as the
// streams of a page are one content stream cut into parts. A rewrite turns a show into a TJ
// of the same advance at the same position, so the shows and their places found once hold
// for every target applied. A reading (not an edit) starts a form's walk from the state in
// force where it is drawn and notes the forms each walk draws.
class ShowCollector {
 public:
  ShowCollector(const std::vector<std::vector<PDFToken>>& streams,
                FontScope& fonts,
                const TextState* start = nullptr,
                std::vector<Draw>* draws = nullptr)
      : streams_(streams), fonts_(fonts), draws_(draws) {
    if (start != nullptr) {
      text_ = *start;
    }
  }

  std::vector<Event> collect() {
    for (stream_ = 0; stream_ < streams_.size(); ++stream_) {
      const std::vector<PDFToken>& tokens = streams_[stream_];
      stack_.clear();
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != PDFToken::Kind::op) {
          stack_.push_back(i);
          continue;
        }
        handleOperator(i);
      }
    }
    return std::move(events_);
  }

 private:
  const std::vector<PDFToken>& tokens() const { return streams_[stream_]; }
  const PDFToken& entry(std::size_t fromEnd) const {
    return tokens()[stack_[stack_.size() - 1 - fromEnd]];
  }
  // The last `count` operands (six at most) when all are numbers, first to last.
  std::optional<std::array<double, 6>> numbers(std::size_t count) const {
    if (stack_.size() < count || count > 6) {
      return std::nullopt;
    }
    std::array<double, 6> values{};
    for (std::size_t k = 0; k < count; ++k) {
      const PDFToken& token = entry(count - 1 - k);
      if (token.kind != PDFToken::Kind::number) {
        return std::nullopt;
      }
      values[k] = token.number().value_or(0);
    }
    return values;
  }
  const PDFToken* lastNumber() const {
    if (stack_.empty() || entry(0).kind != PDFToken::Kind::number) {
      return nullptr;
    }
    return &entry(0);
  }

  void handleOperator(std::size_t at) {
    const std::string& name = tokens()[at].raw;
    if (name == "BT") {
      textMatrix_ = lineMatrix_ = AffineTransform::identity();
      lineMoved_ = false;
      shownInObject_ = false;
      return;  // the stack is kept
    }
    if (name == "Td" || name == "TD") {
      if (auto move = numbers(2)) {
        if (name == "TD") {
          text_.leading = -(*move)[1];
        }
        moveLine((*move)[0], (*move)[1]);
        lineMoved_ = lineMoved_ || (shownInObject_ && (*move)[1] != 0);
      }
    } else if (name == "T*") {
      moveLine(0, -text_.leading);
      lineMoved_ = lineMoved_ || shownInObject_;
    } else if (name == "Tm") {
      if (auto m = numbers(6)) {
        lineMatrix_ = textMatrix_ = {(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
      }
    } else if (name == "cm") {
      if (auto m = numbers(6)) {
        text_.ctm =
            AffineTransform{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]} * text_.ctm;
      }
    } else if (name == "Tf") {
      setFont();
    } else if (name == "Tc" || name == "Tw" || name == "Tz" || name == "TL" || name == "Ts") {
      if (const PDFToken* n = lastNumber()) {
        const double v = n->number().value_or(0);
        if (name == "Tc") {
          text_.tc = v;
        } else if (name == "Tw") {
          text_.tw = v;
        } else if (name == "Tz") {
          text_.tz = v / 100;
        } else if (name == "TL") {
          text_.leading = v;
        } else {
          text_.rise = v;
        }
      }
    } else if (name == "Do") {
      if (draws_ != nullptr && !stack_.empty() && entry(0).kind == PDFToken::Kind::name &&
          entry(0).text()) {
        draws_->push_back({events_.size(), *entry(0).text(), text_});
      }
    } else if (name == "Tj") {
      record(at, PDFToken::Kind::string);
    } else if (name == "TJ") {
      record(at, PDFToken::Kind::array);
    } else if (name == "q") {
      saved_.push_back(text_);
    } else if (name == "Q") {
      if (!saved_.empty()) {  // a Q without its q changes nothing
        text_ = std::move(saved_.back());
        saved_.pop_back();
      }
    }
    stack_.clear();
  }

  void moveLine(double tx, double ty) {
    lineMatrix_ = AffineTransform::translation(tx, ty) * lineMatrix_;
    textMatrix_ = lineMatrix_;
  }

  void setFont() {
    if (stack_.size() >= 2) {
      const PDFToken& fontName = entry(1);
      if (fontName.kind == PDFToken::Kind::name && fontName.text()) {
        if (auto found = fonts_.decoder(*fontName.text())) {
          text_.decoder = std::move(found);
        }
      }
    }
    if (const PDFToken* size = lastNumber()) {
      text_.fontSize = size->number().value_or(0);
    }
  }

  // A show is recorded when a font is current and its operand, of the right kind, stands
  // directly before it; the text position moves on by its advance.
  void record(std::size_t at, PDFToken::Kind operandKind) {
    if (!text_.decoder || stack_.empty() || stack_.back() + 1 != at) {
      return;
    }
    const PDFToken& operand = entry(0);
    bool kindOK = operandKind == PDFToken::Kind::array ? operand.kind == PDFToken::Kind::array
                                                       : isStringToken(operand);
    if (!kindOK) {
      return;
    }
    Event event;
    event.stream = stream_;
    event.pos = stack_.back();
    event.decoder = text_.decoder;
    event.fontSize = text_.fontSize;
    event.tc = text_.tc;
    event.tw = text_.tw;
    event.tz = text_.tz;
    event.rise = text_.rise;
    event.space = textMatrix_ * text_.ctm;
    event.afterLineMove = lineMoved_;
    lineMoved_ = false;
    shownInObject_ = true;
    const double advance = layOut(event, operand);
    textMatrix_ = AffineTransform::translation(advance, 0) * textMatrix_;
    events_.push_back(std::move(event));
  }

  const std::vector<std::vector<PDFToken>>& streams_;
  FontScope& fonts_;
  std::vector<Draw>* draws_;
  std::size_t stream_ = 0;
  std::vector<std::size_t> stack_;  // positions of the operands since the last operator
  std::vector<Event> events_;
  TextState text_;
  std::vector<TextState> saved_;  // pushed by q, popped by Q
  AffineTransform textMatrix_;
  AffineTransform lineMatrix_;
  bool lineMoved_ = false;      // since the last show
  bool shownInObject_ = false;  // a show was recorded since BT
};

// The smallest gap between two glyphs (thousandths of an em) that PDFium's page text reads
// as a word space, from the glyph width it scales with: half of a narrow glyph, down to a
// sixth of a wide one, at the three steps given.
double wordGapOfWidth(double width, double narrow, double middle, double wide) {
  if (width < narrow) {
    return width / 2;
  }
  if (width < middle) {
    return width / 4;
  }
  if (width < wide) {
    return width / 5;
  }
  return width / 6;
}

bool isWhiteGlyph(const Glyph& glyph) {
  return glyph.unicode == " " || glyph.unicode == "\t" || glyph.unicode == "\n" ||
         glyph.unicode == "\r";
}

// What stands between two glyphs drawn one after the other, as a text reader takes it.
enum class Boundary { none, wordSpace, lineBreak };

// Between two glyphs of one show: TJ numbers (`kern`) that move the next glyph, `k`, on by at
// least half the font's space (or, in a font without a narrow space, the share of the glyph's
// width above) are a word space.
Boundary insideShow(const Event& event, std::size_t k, double kern) {
  const double gap = -kern;
  if (gap <= 0) {
    return Boundary::none;
  }
  const std::optional<std::int64_t> space = event.decoder->spaceWidth();
  double threshold = 0;
  if (space && *space > 0 && *space <= 333) {
    threshold = static_cast<double>(*space) / 2;
  } else {
    threshold = wordGapOfWidth(static_cast<double>(std::abs(event.glyphs[k].width)), 300, 500, 700);
  }
  return threshold > 0 && gap >= threshold ? Boundary::wordSpace : Boundary::none;
}

double axisLength(const AffineTransform& t) {
  return std::hypot(t.a, t.b);
}

// Between the last glyph of one show and the first of another (the next show of the line, a
// move by Td, TD or Tm, another text object or stream), from where the glyphs stand: the next
// glyph's origin read in the text space of the one before. Off its baseline by more than half
// the wider glyph's width upwards or three quarters of it downwards is a new line; along it,
// beyond the end of the glyph before by more than a share of the wider glyph's width, or back
// before its start by more than that, a word space (PDFium's measures, so that the editor
// reads the word breaks its page text has). A move to the next line inside the text object (T*,
// Td or TD with a vertical offset) is a new line wherever it lands.
Boundary betweenShows(const Event& before, const Event& after) {
  const std::size_t k = before.glyphs.size() - 1;
  const std::size_t n = 0;
  const std::optional<AffineTransform> inverse = before.space.inverted();
  if (!inverse || after.afterLineMove) {
    return Boundary::lineBreak;
  }
  const Point next = inverse->apply(after.space.apply({after.firstX, after.rise}));
  const double dx = next.x - before.lastX;
  const double dy = next.y - before.rise;
  const double lastWidthUnits = static_cast<double>(std::abs(before.glyphs[k].width));
  const double nextWidthUnits = static_cast<double>(std::abs(after.glyphs[n].width));
  // The next glyph's size in the text space before it.
  const double beforeAxis = axisLength(before.space);
  const double nextScale = beforeAxis > 0 ? axisLength(after.space) / beforeAxis : 1;
  const double lastWidth = lastWidthUnits / 1000 * std::abs(before.fontSize) * before.tz;
  const double nextWidth = nextWidthUnits / 1000 * std::abs(after.fontSize) * after.tz * nextScale;
  const double lineTolerance = std::max(lastWidth, nextWidth) / 4;
  if ((dy > 2 * lineTolerance || dy < -3 * lineTolerance) &&
      (std::abs(dy) >= 1 || std::abs(dy) > std::abs(dx))) {
    return Boundary::lineBreak;
  }
  const double threshold =
      lastWidthUnits >= nextWidthUnits
          ? wordGapOfWidth(lastWidthUnits, 400, 700, 800) / 1000 * std::abs(before.fontSize)
          : wordGapOfWidth(nextWidthUnits, 400, 700, 800) / 1000 * std::abs(after.fontSize) *
                nextScale;
  if (std::abs(dx - lastWidth) <= threshold) {
    return Boundary::none;
  }
  if (std::abs(dx) > threshold + lastWidth || dx > nextWidth + lastWidth) {
    return Boundary::wordSpace;
  }
  return Boundary::none;
}

// The text of the shows' glyphs not removed, in drawing order, with a space where a reader
// sees a word gap between two glyphs that have no white space of their own and a line break
// where the text goes on on another line; per element, the show and the glyph it comes from.
struct ReadText {
  std::u32string text;
  std::vector<std::size_t> event;   // per element of text: the show it belongs to
  std::vector<std::int64_t> glyph;  // per element: the glyph's index in its show, -1 for none

  void push(char32_t c, std::size_t show, std::int64_t index) {
    text.push_back(c);
    event.push_back(show);
    glyph.push_back(index);
  }
};

// Between two kept glyphs the strongest boundary on the way counts: the glyphs a target
// removed leave no gap of their own, as if their neighbours had been drawn together.
void readText(const std::vector<Event>& events, ReadText& read, std::vector<char32_t>& scratch) {
  const std::size_t room = read.text.size();
  read.text.clear();
  read.event.clear();
  read.glyph.clear();
  read.text.reserve(room);
  read.event.reserve(room);
  read.glyph.reserve(room);
  const Event* last = nullptr;
  bool lastKept = false;
  Boundary pending = Boundary::none;
  const Glyph* lastShown = nullptr;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const Event& event = events[e];
    auto kern = event.kerns.begin();
    for (std::size_t k = 0; k < event.glyphs.size(); ++k) {
      const Glyph& glyph = event.glyphs[k];
      if (k > 0) {
        if (kern != event.kerns.end() && kern->first == k) {
          pending = std::max(pending, insideShow(event, k, kern->second));
          ++kern;
        }
      } else if (last != nullptr) {
        pending = std::max(pending, betweenShows(*last, event));
      }
      if (event.isRemoved(k)) {
        continue;
      }
      if (lastKept) {
        if (pending == Boundary::lineBreak) {
          read.push(U'\n', e, -1);
        } else if (pending == Boundary::wordSpace && !isWhiteGlyph(glyph) &&
                   !isWhiteGlyph(*lastShown)) {
          read.push(U' ', e, -1);
        }
      }
      pending = Boundary::none;
      const std::string& unicode = glyph.unicode;
      if (unicode.size() == 1 && static_cast<unsigned char>(unicode[0]) < 0x80) {
        read.push(static_cast<unsigned char>(unicode[0]), e, static_cast<std::int64_t>(k));
      } else {
        scratch.clear();
        ContentEditor::appendScalars(unicode, scratch);
        for (char32_t c : scratch) {
          read.push(c, e, static_cast<std::int64_t>(k));
        }
      }
      lastKept = true;
      lastShown = &glyph;
    }
    if (!event.glyphs.empty()) {
      last = &event;
    }
  }
}

// The targets applied to the shows of a page. The search text holds every glyph's scalars in
// drawing order, with a space where a reader sees a word gap between two glyphs that have no
// white space of their own and a line break where the text goes on on another line; a
// target's occurrences in it are those of the term matcher's rules, glyphs compared exactly.
// It is built again, before the next target, when a target changed a show.
class TermApplier {
 public:
  TermApplier(std::vector<std::vector<PDFToken>>& streams,
              std::vector<Event>& events,
              ContentEditor::FontSet& matched)
      : streams_(streams), events_(events), matched_(matched) {}

  // Where each show rewritten so far stands: its stream and its operand's position.
  const std::vector<std::pair<std::size_t, std::size_t>>& rewritten() const { return rewritten_; }

  // Removes every glyph of the shows of `stream` whose operands stand between the tokens
  // `after` and `before`; answers whether one was removed.
  bool removeShowsWithin(std::size_t stream, std::size_t after, std::size_t before) {
    bool changed = false;
    for (Event& event : events_) {
      if (event.stream != stream || event.pos <= after || event.pos >= before) {
        continue;
      }
      std::vector<std::size_t> removal;
      for (std::size_t g = 0; g < event.glyphs.size(); ++g) {
        if (!event.isRemoved(g)) {
          removal.push_back(g);
        }
      }
      if (!removal.empty()) {
        rewrite(event, removal);
        changed = true;
      }
    }
    stale_ = stale_ || changed;
    return changed;
  }

  bool apply(std::string_view target) {
    if (events_.empty()) {
      return false;
    }
    scratch_.clear();
    ContentEditor::appendScalars(target, scratch_);
    if (scratch_.empty()) {
      return false;
    }
    const std::u32string needle(scratch_.begin(), scratch_.end());
    if (stale_) {
      buildSearchText();
    }
    // The glyphs of every occurrence, by show: an occurrence may take glyphs of several.
    std::map<std::size_t, std::vector<std::size_t>> removals;
    for (const TextMatch& found : search_->find(needle)) {
      for (std::size_t at = found.location;
           at < found.location + found.length && at < read_.text.size(); ++at) {
        if (read_.glyph[at] >= 0) {
          std::vector<std::size_t>& glyphs = removals[read_.event[at]];
          const auto glyph = static_cast<std::size_t>(read_.glyph[at]);
          if (glyphs.empty() || glyphs.back() != glyph) {
            glyphs.push_back(glyph);
          }
        }
      }
    }
    for (const auto& [event, removal] : removals) {
      rewrite(events_[event], removal);
    }
    const bool changed = !removals.empty();
    stale_ = stale_ || changed;
    return changed;
  }

 private:
  void buildSearchText() {
    readText(events_, read_, scratch_);
    search_.emplace(read_.text);
    stale_ = false;
  }

  // Deletes the glyphs at `removal` (ascending indexes among the show's glyphs as read, none
  // removed yet) from its operand as it stands now.
  void rewrite(Event& event, const std::vector<std::size_t>& removal) {
    std::vector<PDFToken>& tokens = streams_[event.stream];
    matched_.insert(event.decoder->objectID());
    // The operand now holds only the glyphs not removed before: number them as it does.
    ContentEditor::RemovalSet current;
    std::size_t gone = 0;
    std::size_t next = 0;
    event.removed.resize(event.glyphs.size(), false);
    for (std::size_t g = 0; g < event.glyphs.size() && next < removal.size(); ++g) {
      if (event.removed[g]) {
        ++gone;
        continue;
      }
      if (g == removal[next]) {
        current.insert(static_cast<std::int64_t>(g - gone));
        event.removed[g] = true;
        ++next;
      }
    }
    std::vector<PDFToken> single;
    tokens[event.pos] =
        ContentEditor::rewriteShow(itemsOf(tokens[event.pos], single), *event.decoder, current, 0,
                                   event.fontSize, event.tc, event.tw, event.tz);
    tokens[event.pos + 1] = PDFToken::makeOperator("TJ");
    rewritten_.emplace_back(event.stream, event.pos);
  }

  std::vector<std::vector<PDFToken>>& streams_;
  std::vector<Event>& events_;
  ContentEditor::FontSet& matched_;
  ReadText read_;
  std::optional<ScalarTextSearch> search_;  // read_.text folded for the term matcher
  std::vector<char32_t> scratch_;
  std::vector<std::pair<std::size_t, std::size_t>> rewritten_;
  bool stale_ = true;
};

// A marked-content sequence opened by BDC with an inline property dictionary or the name of
// a /Properties resource.
struct MarkedSequence {
  std::size_t operandEnd = 0;           // the ">>" of its properties, or their name
  std::optional<std::size_t> dictOpen;  // the "<<" of inline properties
  std::size_t bodyEnd = 0;              // its EMC (or the end of the stream)
  bool named() const { return !dictOpen; }
};

std::vector<MarkedSequence> markedSequences(const std::vector<PDFToken>& tokens) {
  std::vector<MarkedSequence> sequences;
  std::vector<std::optional<std::size_t>> open;  // per BMC/BDC: its sequence, if any
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const PDFToken& token = tokens[i];
    if (token.isOperator("BMC")) {
      open.emplace_back();
    } else if (token.isOperator("BDC")) {
      std::optional<std::size_t> index;
      if (i >= 1 && tokens[i - 1].kind == PDFToken::Kind::dictClose) {
        // Back to the "<<" that opens this dictionary, through nested ones.
        std::size_t depth = 0;
        for (std::size_t j = i - 1; j-- > 0;) {
          if (tokens[j].kind == PDFToken::Kind::dictClose) {
            ++depth;
          } else if (tokens[j].kind == PDFToken::Kind::dictOpen) {
            if (depth == 0) {
              index = sequences.size();
              sequences.push_back({i - 1, j, tokens.size()});
              break;
            }
            --depth;
          }
        }
      } else if (i >= 2 && tokens[i - 1].kind == PDFToken::Kind::name &&
                 tokens[i - 2].kind == PDFToken::Kind::name && tokens[i - 1].text()) {
        index = sequences.size();
        sequences.push_back({i - 1, std::nullopt, tokens.size()});
      }
      open.push_back(index);
    } else if (token.isOperator("EMC") && !open.empty()) {
      if (open.back()) {
        sequences[*open.back()].bodyEnd = i;
      }
      open.pop_back();
    }
  }
  return sequences;
}

// The properties dictionary a named sequence (`/Tag /Name BDC`) takes from the resources in
// scope; absent when the resources name none.
OptHandle namedProperties(const std::vector<PDFToken>& tokens,
                          const MarkedSequence& sequence,
                          const FontScope& scope) {
  const QPDFDocument& document = scope.document();
  const OptHandle resources = scope.resources();
  const std::optional<std::string> key = tokens[sequence.operandEnd].lookupKey();
  const OptHandle properties =
      resources && key ? document.get(*resources, "/Properties") : std::nullopt;
  return properties && document.isDictionary(*properties) ? document.get(*properties, *key)
                                                          : std::nullopt;
}

// The texts a sequence's own text properties carry and, for inline properties, the token
// positions of each key (its value follows it).
struct SequenceText {
  std::vector<std::string> texts;
  std::vector<std::size_t> inlineKeys;
  bool any = false;  // some text property is there, whatever its value
};

SequenceText sequenceText(const std::vector<PDFToken>& tokens,
                          const MarkedSequence& sequence,
                          const FontScope& scope) {
  SequenceText found;
  if (!sequence.named()) {
    for (std::size_t key :
         ContentEditor::textPropertyPositions(tokens, *sequence.dictOpen, sequence.operandEnd)) {
      found.inlineKeys.push_back(key);
      found.any = true;
      if (const Bytes* value = tokens[key + 1].bytes()) {
        found.texts.push_back(readPDFTextString(*value));
      }
    }
    return found;
  }
  const QPDFDocument& document = scope.document();
  const OptHandle named = namedProperties(tokens, sequence, scope);
  if (!named || !document.isDictionary(*named)) {
    return found;
  }
  for (std::string_view name : ContentEditor::textPropertyKeys) {
    const OptHandle value = document.get(*named, "/" + std::string(name));
    if (!value) {
      continue;
    }
    found.any = true;
    if (document.isString(*value)) {
      found.texts.push_back(readPDFTextString(document.stringBytes(*value).value_or(Bytes())));
    }
  }
  return found;
}

// Where glyphs of a marked-content sequence go, its text properties go with them (a tag
// keeping the text would keep what was removed); where such a property spells a target, the
// sequence's glyphs go as a match. Answers whether a glyph was removed here; the dropped
// inline properties are added to `dropped` (token positions left out when writing), and a
// named sequence is renamed to the copy `copyProperties` makes.
bool editMarkedContent(std::vector<PDFToken>& tokens,
                       std::size_t stream,
                       TermApplier& applier,
                       const std::vector<std::string>& targets,
                       const FontScope& scope,
                       const ContentEditor::PropertiesCopy& copyProperties,
                       std::vector<bool>& dropped) {
  bool changed = false;
  const std::vector<MarkedSequence> sequences = markedSequences(tokens);
  if (sequences.empty()) {
    return false;
  }
  dropped.resize(tokens.size(), false);
  for (const MarkedSequence& sequence : sequences) {
    const SequenceText properties = sequenceText(tokens, sequence, scope);
    if (!properties.any) {
      continue;
    }
    bool spells = false;
    for (const std::string& text : properties.texts) {
      for (const std::string& target : targets) {
        spells = spells || (!target.empty() && text.find(target) != std::string::npos);
      }
    }
    if (spells && applier.removeShowsWithin(stream, sequence.operandEnd, sequence.bodyEnd)) {
      changed = true;
    }
    const bool touched =
        std::any_of(applier.rewritten().begin(), applier.rewritten().end(), [&](const auto& at) {
          return at.first == stream && at.second > sequence.operandEnd &&
                 at.second < sequence.bodyEnd;
        });
    if (!spells && !touched) {
      continue;
    }
    for (std::size_t key : properties.inlineKeys) {
      dropped[key] = true;
      dropped[key + 1] = true;
    }
    if (sequence.named() && copyProperties) {
      if (const std::optional<std::string> copy =
              copyProperties(*tokens[sequence.operandEnd].text())) {
        tokens[sequence.operandEnd] = PDFToken::makeName("/" + *copy, *copy);
        changed = true;
      }
    }
    changed = changed || spells;
  }
  return changed;
}

Bytes serializeKept(const std::vector<PDFToken>& tokens, const std::vector<bool>& dropped) {
  if (std::find(dropped.begin(), dropped.end(), true) == dropped.end()) {
    return ContentTokenizer::serialize(tokens);
  }
  std::vector<PDFToken> kept;
  kept.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i >= dropped.size() || !dropped[i]) {
      kept.push_back(tokens[i]);
    }
  }
  return ContentTokenizer::serialize(kept);
}

std::vector<PDFToken> prepareTokens(std::string_view content) {
  return expandQuoteShows(OptionalContentStripper::stripFolded(content));
}

// Whether the serialized tokens read back as these tokens. They do, except when the last
// string (or inline image data) runs on to the end of the stream inside an array left open
// there too: written out, the " ]" that closes the array is read back into the string.
bool readsBackTheSame(const std::vector<PDFToken>& tokens) {
  if (tokens.empty() || tokens.back().kind != PDFToken::Kind::array) {
    return true;
  }
  const PDFToken* last = &tokens.back();
  while (last->kind == PDFToken::Kind::array) {
    const std::vector<PDFToken>* items = last->items();
    if (items == nullptr || items->empty()) {
      return true;
    }
    last = &items->back();
  }
  if (last->kind == PDFToken::Kind::inlineImageData) {
    return false;  // data without its "EI": it took in the rest of the stream
  }
  if (!isStringToken(*last)) {
    return true;
  }
  const std::vector<PDFToken> again = ContentTokenizer::tokenize(last->raw + " ]");
  return !again.empty() && again.front().raw == last->raw;
}

// The tokens a reading walks: the stream as drawn, optional content and all.
std::vector<PDFToken> readingTokens(std::string_view content) {
  return expandQuoteShows(ContentTokenizer::tokenizeFolded(content));
}

// A form drawn by name in a scope: its decoded content, the resources its own fonts come from
// (its own, else those it is drawn with) and its matrix.
struct FormToRead {
  Bytes content;
  OptHandle resources;
  AffineTransform matrix;
};

std::optional<FormToRead> formOf(const FontScope& scope, std::string_view name) {
  const QPDFDocument& document = scope.document();
  const OptHandle resources = scope.resources();
  const OptHandle xobjects = resources ? document.get(*resources, "/XObject") : std::nullopt;
  if (!xobjects || !document.isDictionary(*xobjects)) {
    return std::nullopt;
  }
  const OptHandle form = document.get(*xobjects, "/" + PDFToken::decodeNameEscapes(name));
  const OptHandle dictionary = form ? document.dictionary(*form) : std::nullopt;
  const OptHandle subtype = dictionary ? document.get(*dictionary, "/Subtype") : std::nullopt;
  if (!form || !document.isStream(*form) || !subtype || document.name(*subtype) != "/Form") {
    return std::nullopt;
  }
  std::optional<Bytes> content = document.streamData(*form);
  if (!content) {
    return std::nullopt;
  }
  FormToRead read{std::move(*content), resources, AffineTransform::identity()};
  if (const OptHandle own = document.get(*dictionary, "/Resources");
      own && document.isDictionary(*own)) {
    read.resources = own;
  }
  const OptHandle matrix = document.get(*dictionary, "/Matrix");
  const std::vector<double> m =
      matrix ? arrayNumbers(0, 6, document, *matrix) : std::vector<double>();
  if (m.size() == 6 && std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); })) {
    read.matrix = AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
  }
  return read;
}

// The replacement text (/ActualText) a marked-content sequence's properties give; absent
// without one.
std::optional<std::string> actualText(const std::vector<PDFToken>& tokens,
                                      const MarkedSequence& sequence,
                                      const FontScope& scope) {
  if (!sequence.named()) {
    for (std::size_t key :
         ContentEditor::textPropertyPositions(tokens, *sequence.dictOpen, sequence.operandEnd)) {
      const Bytes* value = tokens[key + 1].bytes();
      if (*tokens[key].text() == "ActualText" && value != nullptr) {
        return readPDFTextString(*value);
      }
    }
    return std::nullopt;
  }
  const QPDFDocument& document = scope.document();
  const OptHandle named = namedProperties(tokens, sequence, scope);
  const OptHandle value =
      named && document.isDictionary(*named) ? document.get(*named, "/ActualText") : std::nullopt;
  if (!value || !document.isString(*value)) {
    return std::nullopt;
  }
  return readPDFTextString(document.stringBytes(*value).value_or(Bytes()));
}

// A reader takes a marked-content sequence with a replacement text as that text: its first
// show reads as the text's characters (standing where the show starts), the other shows inside
// it as nothing. An enclosing sequence's text covers those inside it.
void readActualTexts(const std::vector<std::vector<PDFToken>>& streams,
                     const FontScope& scope,
                     std::vector<Event>& events) {
  std::vector<bool> consumed(events.size(), false);
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const std::vector<PDFToken>& tokens = streams[s];
    if (std::none_of(tokens.begin(), tokens.end(),
                     [](const PDFToken& token) { return token.isOperator("BDC"); })) {
      continue;
    }
    for (const MarkedSequence& sequence : markedSequences(tokens)) {
      std::optional<std::string> text;
      bool first = true;
      // The shows stand in drawing order: those inside the sequence are one run of them.
      const auto inside = std::partition_point(events.begin(), events.end(), [&](const Event& e) {
        return e.stream < s || (e.stream == s && e.pos <= sequence.operandEnd);
      });
      for (auto e = static_cast<std::size_t>(inside - events.begin());
           e < events.size() && events[e].stream == s && events[e].pos < sequence.bodyEnd; ++e) {
        Event& event = events[e];
        if (consumed[e] || event.glyphs.empty()) {
          continue;
        }
        if (first) {
          text = actualText(tokens, sequence, scope);
          if (!text) {
            break;
          }
        }
        consumed[e] = true;
        if (!first) {
          event.glyphs.clear();
          event.kerns.clear();
          continue;
        }
        first = false;
        std::vector<Glyph> replaced;
        std::vector<char32_t> scalars;
        ContentEditor::appendScalars(*text, scalars);
        for (char32_t c : scalars) {
          Glyph glyph;
          Utf8::append(glyph.unicode, c);
          replaced.push_back(std::move(glyph));
        }
        event.glyphs = std::move(replaced);
        event.kerns.clear();
        event.lastX = event.firstX;
      }
    }
  }
}

// The shows of a page and of the forms it draws, in drawing order: each form's shows stand
// where the form is drawn, collected from the text state in force there with the form's
// matrix on the CTM.
class PageShows {
 public:
  void collect(const std::vector<std::vector<PDFToken>>& streams,
               FontScope& fonts,
               const TextState* start,
               int depth,
               std::vector<Event>& out) {
    std::vector<Draw> draws;
    std::vector<Event> events = ShowCollector(streams, fonts, start, &draws).collect();
    readActualTexts(streams, fonts, events);
    std::size_t taken = 0;
    auto moveUpTo = [&](std::size_t end) {
      for (; taken < end && taken < events.size(); ++taken) {
        out.push_back(std::move(events[taken]));
      }
    };
    for (const Draw& draw : draws) {
      moveUpTo(draw.before);
      if (depth >= ContentEditor::maxFormDepth || walks_ >= ContentEditor::maxFormWalks) {
        complete_ = false;
        continue;
      }
      std::optional<FormToRead> form = formOf(fonts, draw.name);
      if (!form) {
        continue;
      }
      ++walks_;
      FontScope formFonts(fonts.document(), form->resources, fonts.shared(), fonts.reading());
      TextState state = draw.state;
      state.ctm = form->matrix * state.ctm;
      const std::vector<std::vector<PDFToken>> formStreams{readingTokens(form->content)};
      collect(formStreams, formFonts, &state, depth + 1, out);
    }
    moveUpTo(events.size());
  }
  bool complete() const { return complete_; }

 private:
  int walks_ = 0;
  bool complete_ = true;
};

// The origin of each glyph of a show along its baseline, as layOut placed them.
void glyphOrigins(const Event& event, std::vector<double>& origins) {
  origins.clear();
  double x = event.firstX;
  auto kern = event.kerns.begin();
  for (std::size_t k = 0; k < event.glyphs.size(); ++k) {
    if (k > 0) {
      const Glyph& before = event.glyphs[k - 1];
      const bool wordSpace = before.code == 32 && before.codeBytes.size() == 1;
      const double width = static_cast<double>(before.width) + before.widthFraction;
      x += (width / 1000 * event.fontSize + event.tc + (wordSpace ? event.tw : 0)) * event.tz;
      if (kern != event.kerns.end() && kern->first == k) {
        x -= kern->second / 1000 * event.fontSize * event.tz;
        ++kern;
      }
    }
    origins.push_back(x);
  }
}

}  // namespace

std::vector<std::size_t> ContentEditor::textPropertyPositions(const std::vector<PDFToken>& tokens,
                                                              std::size_t dictOpen,
                                                              std::size_t dictClose) {
  std::vector<std::size_t> found;
  std::size_t depth = 0;
  for (std::size_t i = dictOpen + 1; i < dictClose && i < tokens.size(); ++i) {
    const PDFToken& token = tokens[i];
    if (token.kind == PDFToken::Kind::dictOpen) {
      ++depth;
    } else if (token.kind == PDFToken::Kind::dictClose) {
      depth = depth > 0 ? depth - 1 : 0;
    } else if (depth == 0 && token.kind == PDFToken::Kind::name && token.text() &&
               i + 1 < dictClose && tokens[i + 1].kind != PDFToken::Kind::dictOpen) {
      // A key and its (non-dictionary) value.
      if (std::find(std::begin(textPropertyKeys), std::end(textPropertyKeys), *token.text()) !=
          std::end(textPropertyKeys)) {
        found.push_back(i);
      }
      ++i;
    }
  }
  return found;
}

ContentEditor::EditResult ContentEditor::edit(std::string_view content,
                                              std::string_view target,
                                              FontScope& fonts,
                                              FontSet& matchedFonts) {
  std::vector<std::vector<PDFToken>> streams{prepareTokens(content)};
  std::vector<Event> events = ShowCollector(streams, fonts).collect();
  const bool changed = TermApplier(streams, events, matchedFonts).apply(target);
  return {ContentTokenizer::serialize(streams.front()), changed};
}

bool ContentEditor::editTerms(Bytes& content,
                              const std::vector<std::string>& targets,
                              FontScope& fonts,
                              FontSet& matchedFonts,
                              const PropertiesCopy& copyProperties) {
  std::vector<Bytes> contents{std::move(content)};
  const std::vector<bool> changed =
      editPageTerms(contents, targets, fonts, matchedFonts, copyProperties);
  content = std::move(contents.front());
  return changed.front();
}

std::vector<bool> ContentEditor::editPageTerms(std::vector<Bytes>& contents,
                                               const std::vector<std::string>& targets,
                                               FontScope& fonts,
                                               FontSet& matchedFonts,
                                               const PropertiesCopy& copyProperties) {
  std::vector<bool> changed(contents.size(), false);
  if (targets.empty() || contents.empty()) {
    return changed;
  }
  std::vector<std::vector<PDFToken>> streams;
  streams.reserve(contents.size());
  for (const Bytes& content : contents) {
    streams.push_back(prepareTokens(content));
  }
  auto allReadBack = [&] { return std::all_of(streams.begin(), streams.end(), readsBackTheSame); };
  std::vector<Event> events = ShowCollector(streams, fonts).collect();
  bool readsBack = allReadBack();
  std::optional<TermApplier> applier(std::in_place, streams, events, matchedFonts);
  std::vector<bool> unwritten(contents.size(), false);      // changed since last written
  std::vector<std::vector<bool>> dropped(contents.size());  // properties left out when writing
  // The streams each show rewritten since `from` stands in, marked changed.
  std::size_t seen = 0;
  auto markRewritten = [&] {
    for (; seen < applier->rewritten().size(); ++seen) {
      const std::size_t stream = applier->rewritten()[seen].first;
      changed[stream] = true;
      unwritten[stream] = true;
    }
  };
  auto editAllMarkedContent = [&] {
    for (std::size_t s = 0; s < streams.size(); ++s) {
      if (editMarkedContent(streams[s], s, *applier, targets, fonts, copyProperties, dropped[s])) {
        changed[s] = true;
        unwritten[s] = true;
      }
      markRewritten();
    }
  };
  for (const std::string& target : targets) {
    if (!applier->apply(target)) {
      continue;
    }
    markRewritten();
    if (!readsBack) {
      // The next target reads the streams as written, as when each term edited the output
      // of the one before.
      editAllMarkedContent();
      for (std::size_t s = 0; s < streams.size(); ++s) {
        if (unwritten[s]) {
          contents[s] = serializeKept(streams[s], dropped[s]);
          streams[s] = prepareTokens(contents[s]);
          unwritten[s] = false;
        }
        dropped[s].clear();
      }
      events = ShowCollector(streams, fonts).collect();
      readsBack = allReadBack();
      applier.emplace(streams, events, matchedFonts);
      seen = 0;
    }
  }
  editAllMarkedContent();
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (unwritten[s]) {
      contents[s] = serializeKept(streams[s], dropped[s]);
    }
  }
  return changed;
}

ContentEditor::PageReading ContentEditor::readPage(const std::vector<Bytes>& contents,
                                                   FontScope& fonts) {
  std::vector<std::vector<PDFToken>> streams;
  streams.reserve(contents.size());
  for (const Bytes& content : contents) {
    streams.push_back(readingTokens(content));
  }
  PageShows shows;
  std::vector<Event> events;
  shows.collect(streams, fonts, nullptr, 0, events);
  ReadText read;
  std::vector<char32_t> scratch;
  readText(events, read, scratch);

  PageReading reading;
  reading.complete = shows.complete();
  reading.shows.reserve(events.size());
  std::vector<std::size_t> firstGlyph;
  firstGlyph.reserve(events.size());
  std::vector<double> origins;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const Event& event = events[e];
    firstGlyph.push_back(reading.glyphs.size());
    reading.shows.push_back({event.decoder, event.space, event.fontSize, event.tz, event.rise});
    glyphOrigins(event, origins);
    for (std::size_t k = 0; k < event.glyphs.size(); ++k) {
      reading.glyphs.push_back({e, origins[k], event.glyphs[k].width});
    }
  }
  reading.glyphOf.reserve(read.text.size());
  for (std::size_t i = 0; i < read.text.size(); ++i) {
    reading.glyphOf.push_back(
        read.glyph[i] < 0 ? -1
                          : static_cast<std::int64_t>(firstGlyph[read.event[i]]) + read.glyph[i]);
  }
  reading.text = std::move(read.text);
  return reading;
}

}  // namespace velkano
