#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/verification_record.h"

namespace velkano {

// Renders a verification record for people: the plain-text summary (for the clipboard) and
// the text pieces it shares with the PDF receipt. Reads nothing but the record.
struct ReceiptWriter {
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
