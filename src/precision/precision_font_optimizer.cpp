#include "precision/precision_font_optimizer.h"

#include <optional>
#include <string>

#include "precision/cff_subsetter.h"
#include "precision/truetype_subsetter.h"

namespace velkano {

namespace {

using VisitedSet = std::unordered_set<ObjectID, ObjectIDHash>;

bool hasName(const QPDFDocument& doc, OptHandle h, std::string_view name) {
  return h && doc.isName(*h) && doc.name(*h) == name;
}

// Item 0 of a composite font's /DescendantFonts.
OptHandle descendant(const QPDFDocument& doc, ObjectHandle font) {
  OptHandle descendants = doc.get(font, "/DescendantFonts");
  if (!descendants || !doc.isArray(*descendants) || doc.arrayCount(*descendants) < 1) {
    return std::nullopt;
  }
  return doc.arrayItem(*descendants, 0);
}

// The program stream `key` ("/FontFile2", "/FontFile3") of a font: for a composite font
// through its first descendant.
OptHandle programOf(const QPDFDocument& doc, ObjectHandle font, bool type0, std::string_view key) {
  OptHandle owner = type0 ? descendant(doc, font) : OptHandle(font);
  OptHandle descriptor = owner ? doc.get(*owner, "/FontDescriptor") : std::nullopt;
  OptHandle program = descriptor ? doc.get(*descriptor, key) : std::nullopt;
  return program && doc.isStream(*program) ? program : std::nullopt;
}

void replaceProgram(QPDFDocument& doc, ObjectHandle stream, const Bytes& program, bool always) {
  doc.replaceStreamData(stream, program);
  if (always || doc.hasKey(stream, "/Length1")) {
    doc.setKey(stream, "/Length1", doc.newInteger(static_cast<std::int64_t>(program.size())));
  }
}

void clearCharProcs(QPDFDocument& doc, ObjectHandle font) {
  OptHandle procs = doc.get(font, "/CharProcs");
  if (!procs || !doc.isDictionary(*procs)) {
    return;
  }
  for (const std::string& key : doc.keys(*procs)) {
    doc.removeKey(*procs, key);
  }
}

// A font that shows no glyph: what stands for a font whose every glyph went while the content
// still selects it (a `Tf` before text of displacements only), so readers find the font the
// content names and nothing of the removed font is left.
ObjectHandle emptyFont(QPDFDocument& doc) {
  ObjectHandle font = doc.newDictionary();
  doc.setKey(font, "/Type", doc.newName("/Font"));
  doc.setKey(font, "/Subtype", doc.newName("/Type1"));
  doc.setKey(font, "/BaseFont", doc.newName("/Helvetica"));
  doc.setKey(font, "/Encoding", doc.newName("/WinAnsiEncoding"));
  return doc.makeIndirect(font);
}

// Takes every entry naming `font` out of the listed /Font dictionaries; with `empty`, puts
// the empty font in its place instead (made once, on first need).
void removeFont(QPDFDocument& doc,
                const ObjectID& font,
                const std::vector<ObjectHandle>& fontDictionaries,
                std::optional<ObjectHandle>* empty = nullptr) {
  for (ObjectHandle dict : fontDictionaries) {
    for (const std::string& key : doc.keys(dict)) {
      OptHandle value = doc.get(dict, key);
      if (!value || !(doc.objectID(*value) == font)) {
        continue;
      }
      clearCharProcs(doc, *value);
      if (empty == nullptr) {
        doc.removeKey(dict, key);
        continue;
      }
      if (!*empty) {
        *empty = emptyFont(doc);
      }
      doc.setKey(dict, key, **empty);
    }
  }
}

// Keeps only the glyph procedures a Type 3 font still shows.
void pruneType3(QPDFDocument& doc,
                const ObjectID& id,
                const PrecisionFontOptimizer::UsedFont& used,
                PrecisionFontOptimizer::Outcome& outcome) {
  OptHandle procs = doc.get(used.font, "/CharProcs");
  if (!procs || !doc.isDictionary(*procs)) {
    return;
  }
  std::set<std::string> names;
  for (int code : used.codes) {
    auto it = used.decoder.differences().find(code);
    if (it == used.decoder.differences().end()) {
      outcome.unsupportedType3.insert(id);
      return;
    }
    names.insert(it->second);
  }
  for (const std::string& key : doc.keys(*procs)) {
    if (!names.contains(key.substr(1))) {
      doc.removeKey(*procs, key);
    }
  }
}

void optimizeMatchedFonts(QPDFDocument& doc,
                          const PrecisionFontOptimizer::FontSet& fonts,
                          const PrecisionFontOptimizer::UsageMap& usage,
                          const std::vector<ObjectHandle>& fontDictionaries,
                          PrecisionFontOptimizer::Outcome& outcome) {
  std::optional<ObjectHandle> empty;
  for (const ObjectID& id : fonts) {
    auto it = usage.find(id);
    if (it == usage.end()) {
      removeFont(doc, id, fontDictionaries);
    } else if (it->second.decoder.isType3()) {
      if (it->second.codes.empty()) {
        clearCharProcs(doc, it->second.font);
      } else {
        pruneType3(doc, id, it->second, outcome);
      }
    } else if (it->second.codes.empty()) {
      removeFont(doc, id, fontDictionaries, &empty);
    }
  }
}

// TrueType programs of composite fonts, each subset once for the glyphs of every font that
// uses it. Codes become glyph indices only through Identity-H/V and the CIDToGIDMap.
void subsetTrueTypePrograms(QPDFDocument& doc,
                            const PrecisionFontOptimizer::FontSet& fonts,
                            const PrecisionFontOptimizer::UsageMap& usage,
                            PrecisionFontOptimizer::Outcome& outcome) {
  struct Group {
    ObjectHandle program = 0;
    std::vector<ObjectID> fonts;
    std::set<int> glyphs;
    bool unmappable = false;
  };
  std::map<ObjectID, Group> groups;
  for (const auto& [id, used] : usage) {
    if (!used.isType0 || used.codes.empty() ||
        !hasName(doc, doc.get(used.font, "/Subtype"), "/Type0")) {
      continue;
    }
    OptHandle program = programOf(doc, used.font, true, "/FontFile2");
    if (!program) {
      continue;
    }
    Group& group = groups[doc.objectID(*program)];
    group.program = *program;
    group.fonts.push_back(id);
    if (auto glyphs = PrecisionFontOptimizer::glyphIndices(used, doc)) {
      group.glyphs.insert(glyphs->begin(), glyphs->end());
    } else {
      group.unmappable = true;
    }
  }
  for (auto& [programID, group] : groups) {
    if (group.unmappable) {
      PrecisionFontOptimizer::markUnsupported(group.fonts, fonts, outcome.unsupportedTrueType);
      continue;
    }
    std::optional<Bytes> data = doc.streamData(group.program);
    std::optional<Bytes> subset =
        data ? TrueTypeSubsetter::subset(*data, group.glyphs) : std::nullopt;
    if (!subset) {
      // The program keeps the outlines of what a matched font lost.
      PrecisionFontOptimizer::markUnsupported(group.fonts, fonts, outcome.unsupportedTrueType);
      continue;
    }
    replaceProgram(doc, group.program, *subset, true);
  }
}

// CFF programs of matched fonts: composite fonts are reported (CID-keyed programs are never
// subset), simple fonts' programs are subset once for the names of every font using them.
void subsetCFFPrograms(QPDFDocument& doc,
                       const PrecisionFontOptimizer::FontSet& fonts,
                       const PrecisionFontOptimizer::UsageMap& usage,
                       PrecisionFontOptimizer::Outcome& outcome) {
  struct Group {
    ObjectHandle program = 0;
    std::vector<ObjectID> fonts;
    bool marked = false;
  };
  std::map<ObjectID, Group> groups;
  for (const auto& [id, used] : usage) {
    if (used.isType0 || used.decoder.isType3()) {
      continue;
    }
    if (OptHandle program = programOf(doc, used.font, false, "/FontFile3")) {
      Group& group = groups[doc.objectID(*program)];
      group.program = *program;
      group.fonts.push_back(id);
    }
  }
  for (const auto& [id, used] : usage) {
    if (!fonts.contains(id) || used.decoder.isType3() || used.codes.empty()) {
      continue;
    }
    OptHandle program = programOf(doc, used.font, used.isType0, "/FontFile3");
    if (!program) {
      continue;
    }
    if (used.isType0) {
      outcome.unsupportedCFF.insert(id);
    } else {
      groups[doc.objectID(*program)].marked = true;
    }
  }
  for (auto& [programID, group] : groups) {
    if (!group.marked) {
      continue;
    }
    std::optional<Bytes> data = doc.streamData(group.program);
    CFFSubsetter::Request request;
    bool named = data.has_value();
    for (auto font = group.fonts.begin(); named && font != group.fonts.end(); ++font) {
      auto names = PrecisionFontOptimizer::cffGlyphNames(*data, usage.at(*font));
      named = names.has_value();
      if (named) {
        request.glyphNames.insert(names->begin(), names->end());
      }
    }
    std::optional<Bytes> subset;
    if (named && !request.glyphNames.empty()) {
      subset = CFFSubsetter::subset(*data, request);
    }
    if (!subset) {
      PrecisionFontOptimizer::markUnsupported(group.fonts, fonts, outcome.unsupportedCFF);
      continue;
    }
    replaceProgram(doc, group.program, *subset, false);
  }
}

// A matched font written as a direct dictionary gets a new identity every time it is
// reached, so the walk above never meets it again: its CFF program would be neither subset
// nor dropped and its glyph procedures never pruned. Such fonts are reported. (TrueType
// programs of composite fonts are subset for every font that uses them, matched or not.)
void reportDirectMatchedFonts(const QPDFDocument& doc,
                              const PrecisionFontOptimizer::FontSet& fonts,
                              PrecisionFontOptimizer::Outcome& outcome) {
  for (const ObjectID& id : fonts) {
    if (id.isIndirect() || !doc.isDictionary(id.handle)) {
      continue;
    }
    OptHandle subtype = doc.get(id.handle, "/Subtype");
    if (hasName(doc, subtype, "/Type3")) {
      outcome.unsupportedType3.insert(id);
      continue;
    }
    bool type0 = hasName(doc, subtype, "/Type0");
    if (programOf(doc, id.handle, type0, "/FontFile3")) {
      outcome.unsupportedCFF.insert(id);
    }
  }
}

}  // namespace

PrecisionFontOptimizer::Outcome PrecisionFontOptimizer::optimize(QPDFDocument& doc,
                                                                 const FontSet& fonts,
                                                                 bool annotationsKept) {
  UsageMap usage;
  VisitedSet visitedStreams;
  VisitedSet visitedFontDictionaries;
  std::vector<DrawnStream> drawn;
  std::vector<ObjectHandle> fontDictionaries;
  const std::int64_t pages = doc.pageCount();
  for (std::int64_t i = 0; i < pages; ++i) {
    OptHandle page = doc.page(i);
    if (!page) {
      continue;
    }
    // The resources the page draws with: its own, or those it inherits from the page tree,
    // whose fonts the subsetting below changes for every page that uses them.
    OptHandle resources = doc.getInherited(*page, "/Resources");
    collectUsedCodes(doc.pageContentStreams(*page), resources, doc, usage);
    collectFontDictionary(resources, doc, visitedFontDictionaries, fontDictionaries);
    collectFormStreams(resources, doc, visitedStreams, drawn);
    if (!annotationsKept) {
      continue;
    }
    for (const DrawnStream& appearance : appearanceStreams(*page, doc)) {
      if (visitedStreams.insert(doc.objectID(appearance.stream)).second) {
        drawn.push_back(appearance);
        collectFormStreams(appearance.resources, doc, visitedStreams, drawn);
      }
    }
  }
  for (const DrawnStream& stream : drawn) {
    collectUsedCodes({stream.stream}, stream.resources, doc, usage);
    collectFontDictionary(stream.resources, doc, visitedFontDictionaries, fontDictionaries);
  }
  rebuildToUnicode(doc, usage);
  Outcome outcome;
  reportDirectMatchedFonts(doc, fonts, outcome);
  optimizeMatchedFonts(doc, fonts, usage, fontDictionaries, outcome);
  subsetTrueTypePrograms(doc, fonts, usage, outcome);
  subsetCFFPrograms(doc, fonts, usage, outcome);
  return outcome;
}

void PrecisionFontOptimizer::markUnsupported(const std::vector<ObjectID>& groupFonts,
                                             const FontSet& fonts,
                                             std::set<ObjectID>& unsupported) {
  for (const ObjectID& id : groupFonts) {
    if (fonts.contains(id)) {
      unsupported.insert(id);
    }
  }
}

std::optional<std::set<int>> PrecisionFontOptimizer::glyphIndices(const UsedFont& font,
                                                                  const QPDFDocument& doc) {
  OptHandle encoding = doc.get(font.font, "/Encoding");
  if (!hasName(doc, encoding, "/Identity-H") && !hasName(doc, encoding, "/Identity-V")) {
    return std::nullopt;
  }
  OptHandle cidFont = descendant(doc, font.font);
  OptHandle map = cidFont ? doc.get(*cidFont, "/CIDToGIDMap") : std::nullopt;
  if (!map || hasName(doc, map, "/Identity")) {
    return font.codes;
  }
  if (!doc.isStream(*map)) {
    return std::nullopt;
  }
  std::optional<Bytes> table = doc.streamData(*map);
  if (!table) {
    return std::nullopt;
  }
  // Two bytes per CID, big-endian; a CID past the table's end has glyph 0.
  std::set<int> glyphs;
  for (int cid : font.codes) {
    auto at = static_cast<std::size_t>(cid) * 2;
    if (cid >= 0 && at + 1 < table->size()) {
      glyphs.insert((static_cast<unsigned char>((*table)[at]) << 8) |
                    static_cast<unsigned char>((*table)[at + 1]));
    }
  }
  return glyphs;
}

}  // namespace velkano
