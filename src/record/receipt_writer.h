#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/verification_record.h"

namespace velkano {

class TextPageWriter;

// Renders a verification record for people: the plain-text summary (for the clipboard) and
// the text pieces it shares with the PDF receipt, and the receipt itself, an A4 PDF. Reads
// nothing but the record.
struct ReceiptWriter {
  // The receipt could not be written; nothing is left at its location.
  class ReceiptError : public std::runtime_error {
   public:
    enum class Kind { cannotCreate };
    explicit ReceiptError(Kind kind)
        : std::runtime_error("Unable to create the PDF receipt."), kind_(kind) {}
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  enum class Font { title, heading, body, small, mono };
  enum class Color { black, darkGray };
  // One laid-out block: one logical line that the layout wraps, and the space below it.
  struct Paragraph {
    std::string text;
    Font font = Font::body;
    Color color = Color::black;
    double spacing = 0;
  };

  // Page geometry in points: A4 portrait, 44 pt margins, text 507 pt wide.
  static constexpr double kPageWidth = 595;
  static constexpr double kPageHeight = 842;
  static constexpr double kMargin = 44;
  static constexpr double kTextWidth = kPageWidth - 2 * kMargin;

  // The layout of one receipt: whether a page is open and the top of the next paragraph.
  struct LayoutState {
    bool pageOpen = false;
    double cursor = kMargin;
    std::size_t pages = 0;
  };
  // Where a paragraph went: its 0-based page, its top (from the page's top edge) and height,
  // and its wrapped lines.
  struct Placement {
    std::size_t page = 0;
    double top = 0;
    double height = 0;
    std::vector<std::string> lines;
  };

  // Writes the receipt of `record` to `url`, replacing what is there, and answers its page
  // count. The file is written beside `url` first and moved into place only when every write,
  // the sync and the close succeeded; any failure throws ReceiptError and leaves no file at
  // `url`.
  static std::size_t writePDF(const VerificationRecord& record, const std::filesystem::path& url);
  // The paragraphs of the receipt, in order; values with line breaks made one line.
  static std::vector<Paragraph> paragraphs(const VerificationRecord& record);
  // Top-to-bottom layout: a paragraph that would end below 842 - 44 starts a new page (also
  // the first of a page) and is never split; one taller than a page runs past the margin.
  // Draws into `pages` when given.
  static std::vector<Placement> layout(const std::vector<Paragraph>& paragraphs,
                                       TextPageWriter* pages = nullptr);
  // Closes the open page, if any, and opens the next one with the cursor at the top margin.
  static void beginPage(LayoutState& state, TextPageWriter* pages);

  // One line per fact, joined with "\n" (none after the last line). Record values go in with
  // each line feed written as "\n" and each carriage return as "\r" (two characters each), so
  // no value adds a line of its own; the output name in the closing "Recompute:" line is one
  // shell word (shellWord), so pasting the line runs nothing but shasum.
  static std::string summaryText(const VerificationRecord& record);

  // "x=%.1f y=%.1f w=%.1f h=%.1f" of a stored box; absent without one.
  static std::optional<std::string> rectText(const std::optional<RecordBox>& box);
  // "<label> (<n> characters, <m> page[s])".
  static std::string pageCharacterCount(std::string_view label,
                                        std::int64_t characters,
                                        std::int64_t pages);
  // The rule's id, but "term (legacy id withheld)" for a search-term rule whose id is not
  // "term-" followed by digits (an older record may hold the term's text there).
  static std::string termLabel(const Rule& rule);
  // A page check's term: the stored id when it is "term-<digits>", else
  // "term (legacy text withheld)".
  static std::string pageTermLabel(std::string_view term);
  // Whether text is "term-" followed by one or more ASCII digits and nothing else.
  static bool isTermId(std::string_view text);
  // "Page 2 is a scan, so ..." for a non-empty ascending list of 0-based pages.
  static std::string textLayerClearedSentence(const std::vector<std::int64_t>& pages);
  // The 0-based pages whose invisible text layer was cleared: page checks that say so and the
  // diagnostics entry "text_layer_cleared_pages" (pieces that are not whole decimal integers
  // ignored); ascending, without duplicates.
  static std::vector<std::int64_t> textLayerClearedPages(const VerificationRecord& record);

  // `text` as one POSIX shell word that evaluates to exactly `text`: in single quotes with
  // each ' written '\'', or, when it holds a control character, as $'...' with \\, \', \n, \r
  // and \xHH, so the word stays on one line.
  static std::string shellWord(std::string_view text);
};

}  // namespace velkano
