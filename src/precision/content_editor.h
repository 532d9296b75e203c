#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/font_decoder.h"
#include "pdf/pdf_token.h"
#include "precision/font_scope.h"

namespace velkano {

// Deletes the glyphs of one target text from one content stream while every other glyph
// keeps its position. Stateless; the working state of one call is an EditorState.
struct ContentEditor {
  using FontSet = std::unordered_set<ObjectID, ObjectIDHash>;
  using RemovalSet = std::unordered_set<std::int64_t>;
  // Glyph indexes [first, end) of one occurrence.
  using RunRange = std::pair<std::int64_t, std::int64_t>;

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

  struct EditorState {
    struct Info {
      const Event* event = nullptr;
      std::vector<PDFToken> items;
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

  // One item of an operator during a rewrite.
  struct Decoded {
    PDFToken item;
    std::optional<std::vector<Glyph>> glyphs;  // present for readable strings
    std::int64_t offset = 0;
  };

  struct EditResult {
    Bytes content;
    bool changed = false;
  };

  // `content` is the stream's decoded bytes; `target` UTF-8. The bytes come back
  // re-serialized with optional content stripped, whether or not anything matched.
  static EditResult edit(std::string_view content,
                         std::string_view target,
                         FontScope& fonts,
                         FontSet& matchedFonts);

  // Every non-overlapping occurrence of `target` (exact scalars), leftmost first.
  static std::vector<RunRange> findTargetRuns(const std::vector<Glyph>& glyphs,
                                              std::string_view target);
  // The items of one show operator rebuilt as a TJ array without the removed glyphs, each
  // removed stretch replaced by the displacement it used to take.
  static PDFToken rewriteShow(const std::vector<PDFToken>& items,
                              const FontDecoder& decoder,
                              const RemovalSet& removal,
                              std::int64_t base,
                              double fontSize,
                              double tc,
                              double tw,
                              double tz);
  // Two lower-case hexadecimal digits per byte.
  static std::vector<std::string> hexString(std::string_view bytes);

  // The TJ number for a removed advance: -advance rounded to four decimals, written like
  // "%g" but never in exponent form.
  static std::string displacementText(double advance);
};

}  // namespace velkano
