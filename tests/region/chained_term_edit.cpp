// The term edit as it was before the one-walk engine: one ContentEditor walk per term, each
// term on the re-serialized output of the previous one. Kept only as the reference the
// one-walk path is compared with, byte for byte.
#include "region/chained_term_edit.h"

#include <memory>

#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"

namespace velkano::testing {

namespace {

using FontSet = ContentEditor::FontSet;
using RemovalSet = ContentEditor::RemovalSet;
using RunRange = ContentEditor::RunRange;

// An operand waiting for its operator. The index is its place in `out`, by which record tells
// whether the operand stands right before the operator.
struct StackEntry {
  PDFToken token;
  std::int64_t outIndex = 0;
};

// One recorded Tj or TJ with the text state in force where it was met.
struct Event {
  std::int64_t pos = 0;  // the operand's position in `out`; the operator follows
  std::string op;
  PDFToken operand;
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
};

// The text state that q saves and Q restores.
struct TextState {
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
};

// One term's pass over one content stream. walk copies the tokens to `out` and records the shows
// it meets; flush joins the glyphs of the recorded shows, looks for the term across them and
// overwrites the hit shows in `out`. An object serves one walk, since nothing resets `out` or the
// text state.
struct EditorState {
  struct Info {
    // Points into `events`, so it holds only until flush clears that vector.
    const Event* event = nullptr;
    std::vector<PDFToken> items;
    // Index of the show's first glyph in the joined list: for shows of 3 and 4 glyphs the bases
    // are 0 and 3.
    std::int64_t base = 0;
    std::int64_t count = 0;
  };

  EditorState(std::string_view targetText, FontScope& scope, FontSet& matched)
      : target(targetText), fonts(scope), matchedFonts(matched) {}

  void walk(std::vector<PDFToken> tokens);
  void flush();

  std::string target;
  FontScope& fonts;
  FontSet& matchedFonts;
  std::vector<PDFToken> out;
  std::vector<StackEntry> stack;
  std::vector<Event> events;
  TextState text;
  std::vector<TextState> saved;  // pushed by q, popped by Q
  bool changed = false;

 private:
  void handleOperator(const PDFToken& op);
  void setFont();
  void record(const std::string& op, PDFToken::Kind operandKind);
  void restore();
  const PDFToken* lastNumber() const;
};

bool isStringToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::string || t.kind == PDFToken::Kind::hex;
}

bool sameFont(const std::shared_ptr<const FontDecoder>& a,
              const std::shared_ptr<const FontDecoder>& b) {
  // Two missing fonts count as the same, a missing and a present one do not. The check also keeps
  // the objectID calls below off a null pointer.
  if (!a || !b) {
    return a == b;
  }
  return a == b || a->objectID() == b->objectID();
}

bool isNumberToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::number;
}

// The next-line shows written out as what they stand for, so their text is edited like any
// other: "S '" is "T* S Tj", and "aw ac S \"" is "aw Tw ac Tc T* S Tj". A quote operator
// whose operands are not of those kinds stays as it is.
std::vector<PDFToken> expandQuoteShows(std::vector<PDFToken> tokens) {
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
    // For 1 2 (a) " the string and the 2 are taken off while the 1 stays where it is, so Tw lands
    // right behind it: 1 Tw 2 Tc T* (a) Tj.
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

void EditorState::walk(std::vector<PDFToken> tokens) {
  out.reserve(tokens.size());
  for (PDFToken& token : tokens) {
    if (token.kind != PDFToken::Kind::op) {
      stack.push_back({token, static_cast<std::int64_t>(out.size())});
      out.push_back(std::move(token));
      continue;
    }
    // Handled before it is appended, so the last operand is still the end of `out`, which record
    // checks, and a flush meets only shows whose operator is already written.
    handleOperator(token);
    out.push_back(std::move(token));
  }
  // Content may end without ET, with shows still pending.
  flush();
}

const PDFToken* EditorState::lastNumber() const {
  if (stack.empty() || stack.back().token.kind != PDFToken::Kind::number) {
    return nullptr;
  }
  return &stack.back().token;
}

void EditorState::handleOperator(const PDFToken& op) {
  const std::string& name = op.raw;
  if (name == "BT") {
    flush();
    // An operand left over from before BT cannot be taken for a show's own: in (a) BT Tj the
    // string has index 0 while `out` holds two tokens, so record turns it down.
    return;  // the stack is kept
  }
  if (name == "ET") {
    flush();
    events.clear();
  } else if (name == "Td" || name == "TD") {
    const PDFToken* dy = lastNumber();
    // A move along the line, such as 10 0 Td, keeps the run open, so a term split over two shows
    // is still found.
    if (stack.size() >= 2 && dy && dy->number().value_or(0) != 0) {
      flush();  // a move to another line
    }
  } else if (name == "Tm" || name == "T*" || name == "'" || name == "\"") {
    flush();
  } else if (name == "Tf") {
    setFont();
  } else if (name == "Tc" || name == "Tw" || name == "Tz") {
    // A change of spacing or scale does not end the run, because each event carries the values it
    // was shown with.
    if (const PDFToken* n = lastNumber()) {
      double v = n->number().value_or(0);
      if (name == "Tc") {
        text.tc = v;
      } else if (name == "Tw") {
        text.tw = v;
      } else {
        // Tz is given in percent, so 100 becomes the factor 1.
        text.tz = v / 100;
      }
    }
  } else if (name == "Tj") {
    record("Tj", PDFToken::Kind::string);
  } else if (name == "TJ") {
    record("TJ", PDFToken::Kind::array);
  } else if (name == "q") {
    saved.push_back(text);
  } else if (name == "Q") {
    restore();
  }
  stack.clear();
}

void EditorState::setFont() {
  // Must come before the decoder changes: together with the check in restore it keeps the events
  // of one flush in one font.
  flush();
  if (stack.size() >= 2) {
    const PDFToken& fontName = stack[stack.size() - 2].token;
    if (fontName.kind == PDFToken::Kind::name && fontName.text()) {
      if (auto found = fonts.decoder(*fontName.text())) {
        text.decoder = std::move(found);
      }
    }
  }
  if (const PDFToken* size = lastNumber()) {
    text.fontSize = size->number().value_or(0);
  }
}

void EditorState::restore() {
  if (saved.empty()) {
    return;  // a Q without its q changes nothing
  }
  // A run keeps one font: a restore that brings another font back closes it.
  if (!sameFont(saved.back().decoder, text.decoder)) {
    flush();
  }
  text = std::move(saved.back());
  saved.pop_back();
}

void EditorState::record(const std::string& op, PDFToken::Kind operandKind) {
  // Without a font the codes cannot be decoded, so the show is passed through unedited.
  if (!text.decoder || stack.empty()) {
    return;
  }
  const StackEntry& last = stack.back();
  // flush overwrites the operand's position and the one after it, so the two tokens must be
  // neighbours.
  bool adjacent = last.outIndex == static_cast<std::int64_t>(out.size()) - 1;
  bool kindOK = operandKind == PDFToken::Kind::array ? last.token.kind == PDFToken::Kind::array
                                                     : isStringToken(last.token);
  if (!adjacent || !kindOK) {
    return;
  }
  events.push_back(
      {last.outIndex, op, last.token, text.decoder, text.fontSize, text.tc, text.tw, text.tz});
}

// Ends the current run: decodes its shows into one glyph list, removes the term's glyphs from the
// shows that hold them and forgets the events. With no events it does nothing, so it may be called
// at any possible break.
void EditorState::flush() {
  if (events.empty()) {
    return;
  }
  std::vector<Info> infos;
  std::vector<Glyph> glyphs;
  for (const Event& event : events) {
    Info info;
    info.event = &event;
    // A Tj is treated as an array of one item, so both operators take the same path from here.
    if (event.op == "Tj") {
      info.items.push_back(event.operand);
    } else if (const auto* items = event.operand.items()) {
      info.items = *items;
    }
    info.base = static_cast<std::int64_t>(glyphs.size());
    for (const PDFToken& item : info.items) {
      // The numbers in a TJ array add no glyphs, so kerning inside a word does not hide the term.
      if (isStringToken(item) && item.bytes()) {
        std::vector<Glyph> shown = event.decoder->decode(*item.bytes());
        glyphs.insert(glyphs.end(), shown.begin(), shown.end());
      }
    }
    info.count = static_cast<std::int64_t>(glyphs.size()) - info.base;
    infos.push_back(std::move(info));
  }
  std::vector<RunRange> ranges = ContentEditor::findTargetRuns(glyphs, target);
  if (!ranges.empty()) {
    RemovalSet removal;
    for (const auto& [first, end] : ranges) {
      // Ranges are half open and count over the whole run: {2, 5} removes glyphs 2, 3 and 4,
      // whichever shows they came from.
      for (std::int64_t i = first; i < end; ++i) {
        removal.insert(i);
      }
    }
    // The events of a run share one font, so the first speaks for them all.
    matchedFonts.insert(events.front().decoder->objectID());
    for (auto info = infos.rbegin(); info != infos.rend(); ++info) {
      bool hit = false;
      for (std::int64_t i = info->base; i < info->base + info->count && !hit; ++i) {
        hit = removal.count(i) > 0;
      }
      if (!hit) {
        continue;
      }
      const Event& e = *info->event;
      auto pos = static_cast<std::size_t>(e.pos);
      // `removal` counts over the run, so the base goes along to relate those indexes to this
      // show's glyphs. Two tokens replace two, which keeps the positions of the other events
      // valid.
      out[pos] = ContentEditor::rewriteShow(info->items, *e.decoder, removal, info->base,
                                            e.fontSize, e.tc, e.tw, e.tz);
      out[pos + 1] = PDFToken::makeOperator("TJ");
      changed = true;
    }
  }
  events.clear();
}

}  // namespace

bool chainedTermEdit(Bytes& data,
                     const std::vector<std::string>& terms,
                     FontScope& fonts,
                     ContentEditor::FontSet& matchedFonts) {
  bool changed = false;
  for (const std::string& term : terms) {
    std::vector<PDFToken> tokens = expandQuoteShows(
        ArrayBuilder::build(OptionalContentStripper::strip(ContentTokenizer::tokenize(data))));
    EditorState state(term, fonts, matchedFonts);
    state.walk(std::move(tokens));
    // Without a match the tokens are dropped, so `data` keeps its bytes even where stripping or
    // the quote expansion changed something. With a match those changes are written out too.
    if (state.changed) {
      data = ContentTokenizer::serialize(state.out);
      changed = true;
    }
  }
  return changed;
}

}  // namespace velkano::testing
