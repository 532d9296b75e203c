#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/font_decoder.h"
#include "pdf/object_id.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// Runs after the content edits of a Precision pass and before the scrub: finds the
// character codes every font still shows anywhere in the document, rewrites the ToUnicode
// maps of used composite fonts to those codes, subsets embedded TrueType programs of
// composite fonts and CFF programs of simple fonts, prunes Type 3 glyph procedures, drops
// fonts that lost glyphs and show nothing any more, and reports what it cannot rebuild.
// Works in place on one open document and throws nothing.
struct PrecisionFontOptimizer {
  using FontSet = std::unordered_set<ObjectID, ObjectIDHash>;

  // Font dictionaries, from the set the caller passed in, whose programs cannot be rebuilt.
  // Any member means the pass must fall back to Strict: test with empty().
  struct Outcome {
    std::set<ObjectID> unsupportedCFF;
    std::set<ObjectID> unsupportedType3;
    // Composite fonts with a TrueType program whose codes cannot be turned into glyph
    // indices (an encoding other than Identity-H/V, an unreadable or mistyped CIDToGIDMap),
    // or whose program the subsetter refused.
    std::set<ObjectID> unsupportedTrueType;

    bool empty() const {
      return unsupportedCFF.empty() && unsupportedType3.empty() && unsupportedTrueType.empty();
    }
  };

  // One font as the content still uses it.
  struct UsedFont {
    ObjectHandle font = 0;
    FontDecoder decoder;
    bool isType0 = false;
    std::set<int> codes;
  };

  using UsageMap = std::map<ObjectID, UsedFont>;

  // A stream that draws with a resources dictionary: a form, a tiling pattern, a Type 3
  // glyph procedure, an annotation appearance or a soft-mask group.
  struct DrawnStream {
    ObjectHandle stream = 0;
    OptHandle resources;
  };

  // `fonts` are the fonts that lost glyphs in the pass. With `annotationsKept` false the
  // appearance streams of annotations are not read (the scrub removes them).
  static Outcome optimize(QPDFDocument& document,
                          const FontSet& fonts,
                          bool annotationsKept = true);

  // Adds the codes the streams show to `usage`. The current font carries over from one
  // stream of the list to the next.
  static void collectUsedCodes(const std::vector<ObjectHandle>& streams,
                               OptHandle resources,
                               const QPDFDocument& document,
                               UsageMap& usage);

  static void rebuildToUnicode(QPDFDocument& document, const UsageMap& usage);
  // The CMap text for code -> UTF-8 text entries, in code order.
  static Bytes toUnicodeCMap(const std::map<int, std::string>& entries);

  // Every stream reachable from `resources` that can show text: forms, tiling patterns,
  // soft-mask groups of graphics states and the glyph procedures of Type 3 fonts; each once
  // (by ObjectID in `visited`). A stream without /Resources of its own draws with those of
  // the stream that reaches it.
  static void collectFormStreams(OptHandle resources,
                                 const QPDFDocument& document,
                                 std::unordered_set<ObjectID, ObjectIDHash>& visited,
                                 std::vector<DrawnStream>& streams);

  // The normal, rollover and down appearance streams of the page's annotations.
  static std::vector<DrawnStream> appearanceStreams(ObjectHandle page,
                                                    const QPDFDocument& document);

  // Adds `resources`'s /Font dictionary to `fontDictionaries` when not yet in `visited`.
  static void collectFontDictionary(OptHandle resources,
                                    const QPDFDocument& document,
                                    std::unordered_set<ObjectID, ObjectIDHash>& visited,
                                    std::vector<ObjectHandle>& fontDictionaries);

  static void markUnsupported(const std::vector<ObjectID>& groupFonts,
                              const FontSet& fonts,
                              std::set<ObjectID>& unsupported);

  // Glyph indices of a composite font's codes: the codes themselves under Identity-H/V
  // without a CIDToGIDMap (or /Identity), else through the CIDToGIDMap stream. None for any
  // other encoding and for a map that is neither /Identity nor a readable stream.
  static std::optional<std::set<int>> glyphIndices(const UsedFont& font,
                                                   const QPDFDocument& document);

  // Glyph names of a simple font's codes over a CFF program: /Differences first, then the
  // named base encoding, or the program's built-in encoding when the font names none.
  static std::optional<std::set<std::string>> cffGlyphNames(std::string_view program,
                                                            const UsedFont& font);
  // Code -> glyph name of a CFF program's built-in encoding (Standard, Expert or the custom
  // Encoding block). Bare CFF or an OpenType wrapper; none when unreadable.
  static std::optional<std::map<int, std::string>> builtInEncoding(std::string_view program);
};

}  // namespace velkano
