// Which character codes every font still shows: the walk over page contents and every
// stream that can draw text (forms, tiling patterns, soft-mask groups, Type 3 glyph
// procedures, annotation appearances), and the text operators read in each.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "precision/precision_font_optimizer.h"

namespace velkano {

namespace {

using VisitedSet = std::unordered_set<ObjectID, ObjectIDHash>;

bool hasName(const QPDFDocument& doc, OptHandle h, std::string_view name) {
  return h && doc.isName(*h) && doc.name(*h) == name;
}

// The codes of one shown string: two-byte big-endian codes for composite fonts (an odd last
// byte is ignored), one byte each otherwise.
void addCodes(const Bytes& bytes, bool twoByte, std::set<int>& codes) {
  if (twoByte) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      codes.insert((static_cast<unsigned char>(bytes[i]) << 8) |
                   static_cast<unsigned char>(bytes[i + 1]));
    }
    return;
  }
  // Each byte value once per string: a line of text repeats its letters many times.
  std::array<bool, 256> seen{};
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (!seen[code]) {
      seen[code] = true;
      codes.insert(code);
    }
  }
}

void addShownCodes(const PDFToken& operand, bool isTJ, bool twoByte, std::set<int>& codes) {
  if (isTJ) {
    if (const auto* items = operand.items()) {
      for (const PDFToken& item : *items) {
        if (const Bytes* b = item.bytes()) {
          addCodes(*b, twoByte, codes);
        }
      }
    }
    return;
  }
  if (const Bytes* b = operand.bytes()) {
    addCodes(*b, twoByte, codes);
  }
}

// The font a Tf selects in `resources`, or none.
OptHandle selectedFont(const std::vector<const PDFToken*>& operands,
                       OptHandle resources,
                       const QPDFDocument& doc) {
  if (operands.size() < 2 || !resources) {
    return std::nullopt;
  }
  std::optional<std::string> key = operands[operands.size() - 2]->lookupKey();
  if (!key) {
    return std::nullopt;
  }
  OptHandle fontDict = doc.get(*resources, "/Font");
  if (!fontDict || !doc.isDictionary(*fontDict)) {
    return std::nullopt;
  }
  return doc.get(*fontDict, *key);
}

bool isShowOperator(const PDFToken& token, bool& isTJ) {
  isTJ = token.isOperator("TJ");
  return isTJ || token.isOperator("Tj") || token.isOperator("'") || token.isOperator("\"");
}

// The own /Resources of a stream or font, or `inherited` when it has none.
OptHandle resourcesOf(const QPDFDocument& doc, ObjectHandle h, OptHandle inherited) {
  OptHandle own = doc.get(h, "/Resources");
  if (own && doc.isDictionary(*own)) {
    return own;
  }
  return inherited;
}

// Values of the dictionary at resources[category].
std::vector<ObjectHandle> categoryValues(const QPDFDocument& doc,
                                         ObjectHandle resources,
                                         std::string_view category) {
  std::vector<ObjectHandle> values;
  OptHandle dict = doc.get(resources, category);
  if (!dict || !doc.isDictionary(*dict)) {
    return values;
  }
  for (const std::string& key : doc.keys(*dict)) {
    if (OptHandle value = doc.get(*dict, key)) {
      values.push_back(*value);
    }
  }
  return values;
}

bool markNew(const QPDFDocument& doc, ObjectHandle h, VisitedSet& visited) {
  return visited.insert(doc.objectID(h)).second;
}

bool hasOwnResources(const QPDFDocument& doc, ObjectHandle h) {
  OptHandle own = doc.get(h, "/Resources");
  return own && doc.isDictionary(*own);
}

// The streams one resources dictionary reaches directly, each with the resources it draws
// with. A stream (or Type 3 font) with resources of its own is taken once in the whole
// walk; one without draws with whatever names it, so it is taken once for every
// resources dictionary that reaches it (each of those is walked once), and its codes are
// counted in each one's fonts.
void streamsOfResources(const QPDFDocument& doc,
                        ObjectHandle resources,
                        VisitedSet& visited,
                        std::vector<PrecisionFontOptimizer::DrawnStream>& found) {
  auto take = [&](ObjectHandle stream, OptHandle inherited) {
    if (!doc.isStream(stream)) {
      return;
    }
    if (!hasOwnResources(doc, stream)) {
      found.push_back({stream, inherited});
    } else if (markNew(doc, stream, visited)) {
      found.push_back({stream, doc.get(stream, "/Resources")});
    }
  };
  for (ObjectHandle x : categoryValues(doc, resources, "/XObject")) {
    if (doc.isStream(x) && hasName(doc, doc.get(x, "/Subtype"), "/Form")) {
      take(x, resources);
    }
  }
  for (ObjectHandle p : categoryValues(doc, resources, "/Pattern")) {
    OptHandle type = doc.get(p, "/PatternType");
    if (doc.isStream(p) && type && doc.number(*type) == 1.0) {
      take(p, resources);
    }
  }
  for (ObjectHandle gs : categoryValues(doc, resources, "/ExtGState")) {
    OptHandle mask = doc.get(gs, "/SMask");
    OptHandle group = mask && doc.isDictionary(*mask) ? doc.get(*mask, "/G") : std::nullopt;
    if (group && doc.isStream(*group)) {
      take(*group, resources);
    }
  }
  for (ObjectHandle font : categoryValues(doc, resources, "/Font")) {
    if (!doc.isDictionary(font) || !hasName(doc, doc.get(font, "/Subtype"), "/Type3")) {
      continue;
    }
    const bool own = hasOwnResources(doc, font);
    if (own && !markNew(doc, font, visited)) {
      continue;
    }
    OptHandle fontResources = own ? doc.get(font, "/Resources") : OptHandle(resources);
    for (ObjectHandle proc : categoryValues(doc, font, "/CharProcs")) {
      take(proc, fontResources);
    }
  }
}

}  // namespace

void PrecisionFontOptimizer::collectUsedCodes(const std::vector<ObjectHandle>& streams,
                                              OptHandle resources,
                                              const QPDFDocument& doc,
                                              UsageMap& usage) {
  UsedFont* current = nullptr;
  // The font each Tf name selects, looked up once: nothing changes the document here.
  std::map<std::string, OptHandle, std::less<>> selected;
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = doc.streamData(stream);
    if (!data) {
      continue;
    }
    std::vector<PDFToken> tokens = OptionalContentStripper::stripFolded(*data);
    std::vector<const PDFToken*> operands;
    for (const PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(&token);
        continue;
      }
      bool isTJ = false;
      if (token.isOperator("Tf")) {
        current = nullptr;
        const PDFToken* fontName = operands.size() >= 2 ? operands[operands.size() - 2] : nullptr;
        const std::string* text = fontName != nullptr && fontName->kind == PDFToken::Kind::name
                                      ? fontName->text()
                                      : nullptr;
        OptHandle font;
        if (text == nullptr) {
          font = selectedFont(operands, resources, doc);
        } else if (auto known = selected.find(*text); known != selected.end()) {
          font = known->second;
        } else {
          font = selectedFont(operands, resources, doc);
          selected.emplace(*text, font);
        }
        if (font) {
          ObjectID id = doc.objectID(*font);
          auto it = usage.find(id);
          if (it == usage.end()) {
            FontDecoder decoder(*font, doc);
            bool type0 = decoder.isType0();
            it = usage.emplace(id, UsedFont{*font, std::move(decoder), type0, {}}).first;
          }
          current = &it->second;
        }
      } else if (isShowOperator(token, isTJ) && current && !operands.empty()) {
        addShownCodes(*operands.back(), isTJ, current->isType0, current->codes);
      }
      operands.clear();
    }
  }
}

void PrecisionFontOptimizer::collectFormStreams(OptHandle resources,
                                                const QPDFDocument& doc,
                                                VisitedSet& visited,
                                                std::vector<DrawnStream>& streams) {
  if (!resources || !doc.isDictionary(*resources)) {
    return;
  }
  // Work list of resources dictionaries still to look into; every dictionary is walked
  // once, and every stream with resources of its own enters `streams` once, so the walk
  // ends on self-referencing forms and patterns.
  if (!markNew(doc, *resources, visited)) {
    return;
  }
  std::size_t next = streams.size();
  streamsOfResources(doc, *resources, visited, streams);
  while (next < streams.size()) {
    OptHandle drawsWith = streams[next].resources;
    ++next;
    if (drawsWith && doc.isDictionary(*drawsWith) && markNew(doc, *drawsWith, visited)) {
      streamsOfResources(doc, *drawsWith, visited, streams);
    }
  }
}

std::vector<PrecisionFontOptimizer::DrawnStream> PrecisionFontOptimizer::appearanceStreams(
    ObjectHandle page,
    const QPDFDocument& doc) {
  std::vector<DrawnStream> found;
  OptHandle annots = doc.get(page, "/Annots");
  if (!annots || !doc.isArray(*annots)) {
    return found;
  }
  auto take = [&](OptHandle stream) {
    if (stream && doc.isStream(*stream)) {
      found.push_back({*stream, resourcesOf(doc, *stream, std::nullopt)});
    }
  };
  const std::int64_t count = doc.arrayCount(*annots);
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle annot = doc.arrayItem(*annots, i);
    OptHandle ap = annot && doc.isDictionary(*annot) ? doc.get(*annot, "/AP") : std::nullopt;
    if (!ap || !doc.isDictionary(*ap)) {
      continue;
    }
    for (std::string_view kind : std::array<std::string_view, 3>{"/N", "/R", "/D"}) {
      OptHandle entry = doc.get(*ap, kind);
      if (!entry) {
        continue;
      }
      if (doc.isStream(*entry)) {
        take(entry);
      } else if (doc.isDictionary(*entry)) {
        for (const std::string& state : doc.keys(*entry)) {
          take(doc.get(*entry, state));
        }
      }
    }
  }
  return found;
}

void PrecisionFontOptimizer::collectFontDictionary(OptHandle resources,
                                                   const QPDFDocument& doc,
                                                   VisitedSet& visited,
                                                   std::vector<ObjectHandle>& fontDictionaries) {
  if (!resources || !doc.isDictionary(*resources)) {
    return;
  }
  OptHandle fonts = doc.get(*resources, "/Font");
  if (fonts && doc.isDictionary(*fonts) && visited.insert(doc.objectID(*fonts)).second) {
    fontDictionaries.push_back(*fonts);
  }
}

}  // namespace velkano
