#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/font_decoder.h"
#include "pdf/pdf_token.h"
#include "platform/geometry.h"
#include "precision/font_scope.h"

namespace velkano {

// Deletes the glyphs of target texts from the content streams of a page while every other
// glyph keeps its position. Stateless: a call tokenizes the streams once, collects their
// shows once (walking the streams in drawing order, the text state running on from one into
// the next) and applies its targets to them in memory. Targets match glyphs by the term
// matcher's rules (TextSearch::findScalars) on the glyphs' text in drawing order, where a
// reader's word breaks and line breaks stand between the glyphs: a word space where the next
// glyph stands apart from the one before by a gap PDFium's page text reads as a space (a TJ
// number, or a move along the line by Td, TD, Tm or the next text object, horizontal scaling
// applied), a line break where it stands on another line (in the same text object or the
// next). So a target's space matches a word gap or a line move, its letters run on across
// shows, fonts, text objects and streams where the glyphs stand together, a hyphen ending a
// line matches the target's hyphen or nothing, and letter-spaced glyphs (a word gap between
// every two) are an occurrence. Only glyphs are removed: the gaps and every operator between
// them stay as written.
struct ContentEditor {
  using FontSet = std::unordered_set<ObjectID, ObjectIDHash>;
  using RemovalSet = std::unordered_set<std::int64_t>;
  // Glyph indexes [first, end) of one occurrence.
  using RunRange = std::pair<std::int64_t, std::int64_t>;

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

  // The name (as written after "/") of a private copy, without its text entries
  // (textPropertyKeys), of the marked-content properties that the /Properties resource
  // `name` (as written) holds; absent when no copy could be made.
  using PropertiesCopy = std::function<std::optional<std::string>(std::string_view name)>;

  // Every target of `targets`, in order, in one walk: each sees the glyphs earlier targets
  // removed as gone, exactly as if the stream had been re-read after each. `content` is
  // replaced by the re-serialized stream (optional content stripped) only when some target
  // matched; answers whether one did.
  //
  // A marked-content sequence that loses a glyph loses the text its properties carry
  // (/ActualText, /Alt, /E; enclosing sequences too), and one whose properties spell a
  // target loses its glyphs as a match. Inline properties are written without those
  // entries; a sequence that names its properties in the scope's /Properties resources is
  // written naming the copy `copyProperties` makes (left naming the original without one).
  static bool editTerms(Bytes& content,
                        const std::vector<std::string>& targets,
                        FontScope& fonts,
                        FontSet& matchedFonts,
                        const PropertiesCopy& copyProperties = {});

  // The same for the content streams of one page, in drawing order, edited as one: an
  // occurrence may begin in one stream and end in the next. A stream's bytes are replaced
  // only when it changed; answers, per stream, whether it did.
  static std::vector<bool> editPageTerms(std::vector<Bytes>& contents,
                                         const std::vector<std::string>& targets,
                                         FontScope& fonts,
                                         FontSet& matchedFonts,
                                         const PropertiesCopy& copyProperties = {});

  // What the editor reads on a page, to set beside another reader's text and to place what it
  // finds: the text of every glyph the page's streams show, in drawing order with the forms
  // they draw read where they are drawn, a space at each word gap and a line feed at each line
  // break, as targets are matched; and where each glyph of it stands.
  struct ShowPlace {
    std::shared_ptr<const FontDecoder> font;
    AffineTransform space;  // the show's text space (text matrix times CTM) in page space
    double fontSize = 12;
    double tz = 1;  // horizontal scaling, 1 for 100 %
    double rise = 0;
  };
  struct GlyphPlace {
    std::size_t show = 0;    // index into PageReading::shows
    double x = 0;            // the glyph's origin along the baseline, in its show's text space
    std::int64_t width = 0;  // thousandths of an em
  };
  struct PageReading {
    std::u32string text;
    // Per element of `text`: the glyph it comes from (an index into `glyphs`), or -1 for a
    // space or line feed read between glyphs.
    std::vector<std::int64_t> glyphOf;
    std::vector<ShowPlace> shows;
    std::vector<GlyphPlace> glyphs;
    // Every form drawn was read: none lay deeper than 16 forms, nor beyond 4,096 form walks.
    bool complete = true;
  };
  // `contents`: the page's decoded content streams in order; `fonts` the page's resources.
  // Optional content is read as drawn (the reading is of the page as a viewer shows it).
  static PageReading readPage(const std::vector<Bytes>& contents, FontScope& fonts);
  static constexpr int maxFormDepth = 16;
  static constexpr int maxFormWalks = 4096;

  // Appends the Unicode scalars of UTF-8 text (invalid sequences as U+FFFD).
  static void appendScalars(std::string_view text, std::vector<char32_t>& result);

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
  // The keys of a marked-content property dictionary that carry text of their own: a
  // replacement text, an alternate description and an abbreviation's expansion.
  static constexpr std::string_view textPropertyKeys[] = {"ActualText", "Alt", "E"};
  // The positions of those keys (each followed by its value) among the entries of the inline
  // dictionary from the "<<" at `dictOpen` to the ">>" at `dictClose`; keys of nested
  // dictionaries are not the sequence's own and are left out.
  static std::vector<std::size_t> textPropertyPositions(const std::vector<PDFToken>& tokens,
                                                        std::size_t dictOpen,
                                                        std::size_t dictClose);

  // Two lower-case hexadecimal digits per byte.
  static std::vector<std::string> hexString(std::string_view bytes);

  // The TJ number for a removed advance: -advance rounded to four decimals, written like
  // "%g" but never in exponent form.
  static std::string displacementText(double advance);
};

}  // namespace velkano
