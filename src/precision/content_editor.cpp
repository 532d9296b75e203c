#include "precision/content_editor.h"

#include <algorithm>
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

namespace velkano {

namespace {

bool isStringToken(const PDFToken& t) {
  return t.kind == PDFToken::Kind::string || t.kind == PDFToken::Kind::hex;
}

bool sameFont(const std::shared_ptr<const FontDecoder>& a,
              const std::shared_ptr<const FontDecoder>& b) {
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

// The text state that q saves and Q restores.
struct TextState {
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
};

// One recorded Tj or TJ: where its operand stands (the operator follows it) and the text
// state in force there. `glyphs` are decoded from the operand as it stands now.
struct Event {
  std::size_t pos = 0;
  std::shared_ptr<const FontDecoder> decoder;
  double fontSize = 12;
  double tc = 0;
  double tw = 0;
  double tz = 1;
  std::vector<Glyph> glyphs;
};

// The shows of one line of one text object in one font, between two flush points.
using Run = std::vector<Event>;

// The items a show operand stands for: the array's items, or the string alone.
const std::vector<PDFToken>& itemsOf(const PDFToken& operand, std::vector<PDFToken>& single) {
  if (const std::vector<PDFToken>* items = operand.items()) {
    return *items;
  }
  single.assign(1, operand);
  return single;
}

void decodeShown(Event& event, const PDFToken& operand) {
  event.glyphs.clear();
  auto add = [&](const PDFToken& item) {
    if (isStringToken(item) && item.bytes()) {
      std::vector<Glyph> shown = event.decoder->decode(*item.bytes());
      if (event.glyphs.empty()) {
        event.glyphs = std::move(shown);  // the one string of a Tj, the first of a TJ
        return;
      }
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
}

// The runs of a stream and, for each run, whether the text moved to a new line of the same
// text object between the run before and it (a term's space also matches there).
struct StreamRuns {
  std::vector<Run> runs;
  std::vector<bool> followsLineMove;
};

// One walk over a stream's tokens that finds its runs. Run boundaries and the text state
// depend on operators alone, and a rewrite turns a show into a TJ at the same position, so
// the runs found once hold for every target applied to the stream.
class RunCollector {
 public:
  RunCollector(const std::vector<PDFToken>& tokens, FontScope& fonts)
      : tokens_(tokens), fonts_(fonts) {}

  StreamRuns collect() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].kind != PDFToken::Kind::op) {
        stack_.push_back(i);
        continue;
      }
      handleOperator(i);
    }
    flush();
    return {std::move(runs_), std::move(followsLineMove_)};
  }

 private:
  const PDFToken& entry(std::size_t fromEnd) const {
    return tokens_[stack_[stack_.size() - 1 - fromEnd]];
  }
  const PDFToken* lastNumber() const {
    if (stack_.empty() || entry(0).kind != PDFToken::Kind::number) {
      return nullptr;
    }
    return &entry(0);
  }

  void handleOperator(std::size_t at) {
    const std::string& name = tokens_[at].raw;
    if (name == "BT") {
      flush();
      boundary_ = Boundary::textObject;
      return;  // the stack is kept
    }
    if (name == "ET") {
      flush();
      boundary_ = Boundary::textObject;
    } else if (name == "Tm" || name == "T*" || name == "'" || name == "\"") {
      flush();
      moveLine();
    } else if (name == "Td" || name == "TD") {
      const PDFToken* dy = lastNumber();
      if (stack_.size() >= 2 && dy && dy->number().value_or(0) != 0) {
        flush();  // a move to another line
        moveLine();
      }
    } else if (name == "Tf") {
      setFont();
    } else if (name == "Tc" || name == "Tw" || name == "Tz") {
      if (const PDFToken* n = lastNumber()) {
        double v = n->number().value_or(0);
        if (name == "Tc") {
          text_.tc = v;
        } else if (name == "Tw") {
          text_.tw = v;
        } else {
          text_.tz = v / 100;
        }
      }
    } else if (name == "Tj") {
      record(at, PDFToken::Kind::string);
    } else if (name == "TJ") {
      record(at, PDFToken::Kind::array);
    } else if (name == "q") {
      saved_.push_back(text_);
    } else if (name == "Q") {
      restore();
    }
    stack_.clear();
  }

  void setFont() {
    flush();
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

  void restore() {
    if (saved_.empty()) {
      return;  // a Q without its q changes nothing
    }
    // A run keeps one font: a restore that brings another font back closes it.
    if (!sameFont(saved_.back().decoder, text_.decoder)) {
      flush();
    }
    text_ = std::move(saved_.back());
    saved_.pop_back();
  }

  // A show is recorded when a font is current and its operand, of the right kind, stands
  // directly before it.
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
    Event event{stack_.back(), text_.decoder, text_.fontSize, text_.tc, text_.tw, text_.tz, {}};
    decodeShown(event, operand);
    events_.push_back(std::move(event));
  }

  // What stands between the last run and the shows being collected.
  enum class Boundary { none, lineMove, textObject };

  void flush() {
    if (!events_.empty()) {
      runs_.push_back(std::move(events_));
      followsLineMove_.push_back(boundary_ == Boundary::lineMove);
      events_.clear();
      boundary_ = Boundary::none;
    }
  }

  void moveLine() {
    if (boundary_ == Boundary::none) {
      boundary_ = Boundary::lineMove;
    }
  }

  const std::vector<PDFToken>& tokens_;
  FontScope& fonts_;
  std::vector<std::size_t> stack_;  // positions of the operands since the last operator
  Run events_;
  std::vector<Run> runs_;
  std::vector<bool> followsLineMove_;
  Boundary boundary_ = Boundary::textObject;
  TextState text_;
  std::vector<TextState> saved_;  // pushed by q, popped by Q
};

// Where the search text holds no glyph: between two runs that do not join (never in a
// target, which holds scalars below 0x110000 only), and between two that join at a line
// move (a line break there, which a target's space matches).
constexpr char32_t runBreak = 0x110000;
constexpr char32_t lineMove = U'\n';

// The targets applied to the runs of one stream. The search text holds every run's glyph
// scalars one after the other, each run preceded by a line break when the text moved to a
// new line of the same text object before it, and by a mark no target holds otherwise; a
// target's occurrences in it are those of the term matcher's rules, glyphs compared exactly.
// It is built again, before the next target, when a target changed a run.
class TermApplier {
 public:
  TermApplier(std::vector<PDFToken>& tokens, StreamRuns& runs, ContentEditor::FontSet& matched)
      : tokens_(tokens),
        runs_(runs.runs),
        followsLineMove_(runs.followsLineMove),
        matched_(matched) {}

  // Operand positions of the shows rewritten so far.
  const std::vector<std::size_t>& rewritten() const { return rewritten_; }

  // Removes every glyph of the shows whose operand stands in [first, end).
  bool removeShowsWithin(std::size_t first, std::size_t end) {
    bool changed = false;
    for (Run& run : runs_) {
      std::vector<ContentEditor::RunRange> ranges;
      std::int64_t base = 0;
      for (const Event& event : run) {
        const auto count = static_cast<std::int64_t>(event.glyphs.size());
        if (event.pos >= first && event.pos < end && count > 0) {
          ranges.emplace_back(base, base + count);
        }
        base += count;
      }
      if (!ranges.empty()) {
        rewriteRun(run, ranges);
        changed = true;
      }
    }
    stale_ = stale_ || changed;
    return changed;
  }

  bool apply(std::string_view target) {
    if (runs_.empty()) {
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
    // The glyphs of every occurrence, by run: an occurrence across a line move takes glyphs
    // of two runs.
    std::map<std::size_t, std::vector<ContentEditor::RunRange>> ranges;
    for (const TextMatch& found : TextSearch::findScalars(text_, needle)) {
      std::map<std::size_t, ContentEditor::RunRange> spans;
      for (std::size_t at = found.location; at < found.location + found.length && at < text_.size();
           ++at) {
        if (glyph_[at] < 0) {
          continue;
        }
        auto [span, fresh] = spans.try_emplace(run_[at], glyph_[at], glyph_[at] + 1);
        if (!fresh) {
          span->second.second = glyph_[at] + 1;
        }
      }
      for (const auto& [run, span] : spans) {
        ranges[run].push_back(span);
      }
    }
    for (const auto& [run, runRanges] : ranges) {
      rewriteRun(runs_[run], runRanges);
    }
    const bool changed = !ranges.empty();
    stale_ = stale_ || changed;
    return changed;
  }

 private:
  void buildSearchText() {
    text_.clear();
    run_.clear();
    glyph_.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      text_.push_back(r < followsLineMove_.size() && followsLineMove_[r] ? lineMove : runBreak);
      run_.push_back(r);
      glyph_.push_back(-1);
      std::int64_t glyph = 0;
      for (const Event& event : runs_[r]) {
        for (const Glyph& g : event.glyphs) {
          scratch_.clear();
          ContentEditor::appendScalars(g.unicode, scratch_);
          text_.append(scratch_.begin(), scratch_.end());
          run_.resize(text_.size(), r);
          glyph_.resize(text_.size(), glyph++);
        }
      }
    }
    stale_ = false;
  }

  // Deletes the glyphs of `ranges` (glyph indexes of the run) from the run's shows.
  void rewriteRun(Run& run, const std::vector<ContentEditor::RunRange>& ranges) {
    ContentEditor::RemovalSet removal;
    for (const auto& [first, end] : ranges) {
      for (std::int64_t i = first; i < end; ++i) {
        removal.insert(i);
      }
    }
    matched_.insert(run.front().decoder->objectID());
    std::vector<std::int64_t> bases;
    std::int64_t count = 0;
    for (const Event& event : run) {
      bases.push_back(count);
      count += static_cast<std::int64_t>(event.glyphs.size());
    }
    std::vector<PDFToken> single;
    for (std::size_t e = run.size(); e-- > 0;) {
      Event& event = run[e];
      const std::int64_t base = bases[e];
      bool hit = false;
      for (std::int64_t i = base; i < base + static_cast<std::int64_t>(event.glyphs.size()) && !hit;
           ++i) {
        hit = removal.count(i) > 0;
      }
      if (!hit) {
        continue;
      }
      PDFToken rewritten =
          ContentEditor::rewriteShow(itemsOf(tokens_[event.pos], single), *event.decoder, removal,
                                     base, event.fontSize, event.tc, event.tw, event.tz);
      tokens_[event.pos] = std::move(rewritten);
      tokens_[event.pos + 1] = PDFToken::makeOperator("TJ");
      rewritten_.push_back(event.pos);
      decodeShown(event, tokens_[event.pos]);
    }
  }

  std::vector<PDFToken>& tokens_;
  std::vector<Run>& runs_;
  const std::vector<bool>& followsLineMove_;
  ContentEditor::FontSet& matched_;
  std::u32string text_;
  std::vector<std::size_t> run_;     // per element of text_: the run it belongs to
  std::vector<std::int64_t> glyph_;  // per element: the glyph's index in its run, -1 for none
  std::vector<char32_t> scratch_;
  std::vector<std::size_t> rewritten_;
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
  const OptHandle resources = scope.resources();
  const std::optional<std::string> key = tokens[sequence.operandEnd].lookupKey();
  const OptHandle properties =
      resources && key ? document.get(*resources, "/Properties") : std::nullopt;
  const OptHandle named = properties && document.isDictionary(*properties)
                              ? document.get(*properties, *key)
                              : std::nullopt;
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
    if (spells && applier.removeShowsWithin(sequence.operandEnd, sequence.bodyEnd)) {
      changed = true;
    }
    const bool touched = std::any_of(
        applier.rewritten().begin(), applier.rewritten().end(),
        [&](std::size_t pos) { return pos > sequence.operandEnd && pos < sequence.bodyEnd; });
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
  return expandQuoteShows(
      ArrayBuilder::build(OptionalContentStripper::strip(ContentTokenizer::tokenize(content))));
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
  std::vector<PDFToken> tokens = prepareTokens(content);
  StreamRuns runs = RunCollector(tokens, fonts).collect();
  const bool changed = TermApplier(tokens, runs, matchedFonts).apply(target);
  return {ContentTokenizer::serialize(tokens), changed};
}

bool ContentEditor::editTerms(Bytes& content,
                              const std::vector<std::string>& targets,
                              FontScope& fonts,
                              FontSet& matchedFonts,
                              const PropertiesCopy& copyProperties) {
  if (targets.empty()) {
    return false;
  }
  std::vector<PDFToken> tokens = prepareTokens(content);
  StreamRuns runs = RunCollector(tokens, fonts).collect();
  bool readsBack = readsBackTheSame(tokens);
  std::optional<TermApplier> applier(std::in_place, tokens, runs, matchedFonts);
  bool changed = false;
  bool unwritten = false;     // the tokens changed since `content` was last written
  std::vector<bool> dropped;  // marked-content properties left out when writing
  for (const std::string& target : targets) {
    if (!applier->apply(target)) {
      continue;
    }
    changed = true;
    unwritten = true;
    if (!readsBack) {
      // The next target reads the stream as written, as when each term edited the output
      // of the one before.
      editMarkedContent(tokens, *applier, targets, fonts, copyProperties, dropped);
      content = serializeKept(tokens, dropped);
      dropped.clear();
      unwritten = false;
      tokens = prepareTokens(content);
      runs = RunCollector(tokens, fonts).collect();
      readsBack = readsBackTheSame(tokens);
      applier.emplace(tokens, runs, matchedFonts);
    }
  }
  if (editMarkedContent(tokens, *applier, targets, fonts, copyProperties, dropped)) {
    changed = true;
    unwritten = true;
  }
  if (unwritten) {
    content = serializeKept(tokens, dropped);
  }
  return changed;
}

}  // namespace velkano
