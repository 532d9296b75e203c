/*
 * Writes the plain-text summary of a verification record and supplies the wording that the PDF
 * receipt shares with it, such as labels, box texts and the list of cleared pages. The summary is
 * gathered as separate lines and joined once at the end. That works only while no entry holds a
 * line break of its own, which is why record values pass through value() on their way in. The file
 * name in the closing command goes through shellWord instead.
 */
#include <algorithm>
#include <charconv>
#include <set>

#include "platform/number_text.h"
#include "record/receipt_writer.h"
#include "record/record_text.h"

namespace velkano {

namespace {

// A record value inside one summary line: line breaks written as two-character escapes.
std::string value(std::string_view text) {
  // Bytes other than the two breaks are copied unchanged. UTF-8 text stays intact, because neither
  // break byte can occur inside a multi-byte sequence.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Besides shortening calls, this gives joined a plain function to pass for lists of page numbers.
std::string integer(std::int64_t n) {
  return RecordText::integer(n);
}

std::string fraction(double f) {
  return RecordText::fraction(f);
}

std::string yesNo(bool flag) {
  return RecordText::yesNo(flag);
}

template <class Items, class Text>
std::string joined(const Items& items, std::string_view separator, Text text) {
  return RecordText::joined(items, separator, text);
}

// Puts a whole check on one line, with the page counted from 1. The candidate part appears only if
// one was found; "candidate=none" is added only for an uncertain check.
std::string pixelCheckLine(const PixelCheckRecord& check) {
  std::string line = "Pixel check page " + integer(check.page + 1) + ": " + value(check.path) +
                     " " + value(check.status) + " ink=" + fraction(check.ink_fraction) +
                     " changed=" + fraction(check.changed_fraction) + " " + value(check.detail);
  if (check.candidate_found.value_or(false)) {
    // Collected as parts and joined afterwards, so that an absent box drops out without leaving a
    // double space.
    std::vector<std::string> parts = {"candidate=ink_search"};
    if (auto box = ReceiptWriter::rectText(check.candidate_box)) {
      parts.push_back("candidate_box(" + *box + ")");
    }
    const bool accepted = check.candidate_accepted.value_or(false);
    parts.push_back("accepted=" + yesNo(accepted));
    if (accepted) {
      if (auto box = ReceiptWriter::rectText(check.hit_box_before)) {
        parts.push_back("before(" + *box + ")");
      }
      if (auto box = ReceiptWriter::rectText(check.hit_box_after)) {
        parts.push_back("after(" + *box + ")");
      }
    }
    line += " " + joined(parts, " ", [](const std::string& part) { return part; });
  } else if (check.status == "uncertain") {
    line += " candidate=none";
  }
  return line;
}

// An empty region list is spelled out as "none", while the term list has no such word. Term names
// are filtered by pageTermLabel, and region ids are escaped by value().
std::string pageCheckLine(const PageCheckRecord& check) {
  std::string line = "Page " + integer(check.page + 1) + ": terms=[" +
                     joined(check.terms, ",",
                            [](const PageTermRecord& term) {
                              return ReceiptWriter::pageTermLabel(term.term) + " (" +
                                     integer(term.hits) + " hits)";
                            }) +
                     "] regions=[";
  line += check.region_ids.empty()
              ? std::string("none")
              : joined(check.region_ids, ",", [](const std::string& id) { return value(id); });
  line += "] rasterized=" + yesNo(check.rasterized);
  if (check.text_layer_cleared.value_or(false)) {
    line += " text_layer_cleared=yes";
  }
  return line;
}

std::string fileLine(std::string_view label, const FileRecord& file) {
  return std::string(label) + value(file.name) + "  " + integer(file.size_bytes) + " bytes  " +
         integer(file.pages) + " pages";
}

}  // namespace

// Optional entries add no line when absent. Joining at the end puts line feeds between lines only,
// so the text does not end with one.
std::string ReceiptWriter::summaryText(const VerificationRecord& record) {
  std::vector<std::string> lines;
  const RuleSnapshot& rules = record.rule_snapshot;
  lines.push_back("Velkano Verification Record Summary");
  lines.push_back("Outcome: " + std::string(rawValue(record.outcome)) +
                  "  Mode: " + value(rules.mode));
  lines.push_back("Time: " + value(record.created_at));
  lines.push_back("App: " + value(record.app.name) + " " + value(record.app.version) + " (" +
                  value(record.app.build) + ")");
  lines.push_back("PDF engine: " + value(record.tool.pdf_engine));
  lines.push_back("File engine: " + value(record.tool.file_engine));
  if (record.tool.subset_engine) {
    lines.push_back("Subset engine: " + value(*record.tool.subset_engine));
  }
  lines.push_back(fileLine("Input: ", record.input));
  lines.push_back("Input SHA-256: " + value(record.input.sha256));
  if (record.output) {
    lines.push_back(fileLine("Output: ", *record.output));
    lines.push_back("Output SHA-256: " + value(record.output->sha256));
  } else {
    lines.push_back(record.outcome == Outcome::uncertain
                        ? "Output: none (withheld: pixel removal uncertain)"
                        : "Output: none (processing was refused)");
  }
  // These page numbers are printed as stored, counted from 0, while the page lines add 1: page 2
  // here is "Page 3" there.
  lines.push_back("Rules: hit_count=" + integer(rules.hit_count) +
                  "  pages=" + joined(rules.pages, ",", integer));
  if (record.pixel_checks) {
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      lines.push_back(pixelCheckLine(check));
    }
  }
  for (const auto& [label, style] : RecordText::styles(rules)) {
    lines.push_back(label + value(style));
  }
  for (const Rule& rule : rules.rules) {
    lines.push_back("- " + value(termLabel(rule)) + " [" + value(rule.kind) +
                    "] hits=" + integer(rule.hit_count));
  }
  if (record.terms && !record.terms->empty()) {
    lines.push_back("Terms: " + joined(*record.terms, ", ", [](const TermRecord& term) {
                      return pageCharacterCount(value(term.id), term.characters, term.pages);
                    }));
  }
  if (record.page_checks) {
    for (const PageCheckRecord& check : *record.page_checks) {
      lines.push_back(pageCheckLine(check));
    }
  }
  std::vector<std::int64_t> cleared = textLayerClearedPages(record);
  if (!cleared.empty()) {
    lines.push_back(textLayerClearedSentence(cleared));
  }
  lines.push_back("Checks: " + joined(record.checks, " ", [](const CheckResult& check) {
                    return value(check.id) + "=" + value(check.status);
                  }));
  if (!record.notifications.empty()) {
    lines.push_back("Notifications: " +
                    joined(record.notifications, ",",
                           [](const NotificationEvent& notice) { return value(notice.code); }));
  }
  if (record.output) {
    // The name is passed raw, not through value(), because the command has to name the real file;
    // shellWord does its own escaping and keeps the command on one line.
    lines.push_back("Recompute: shasum -a 256 " + shellWord(record.output->name));
  }
  return joined(lines, "\n", [](const std::string& line) { return line; });
}

// Each number gets one decimal, so [10, 20, 100, 30] reads "x=10.0 y=20.0 w=100.0 h=30.0". An
// absent box gives no text, and the caller chooses what to show instead.
std::optional<std::string> ReceiptWriter::rectText(const std::optional<RecordBox>& box) {
  if (!box) {
    return std::nullopt;
  }
  const RecordBox& b = *box;
  return "x=" + NumberText::fixed(b[0], 1) + " y=" + NumberText::fixed(b[1], 1) +
         " w=" + NumberText::fixed(b[2], 1) + " h=" + NumberText::fixed(b[3], 1);
}

// Only the page count has a singular form: 12 characters on 1 page gives "term-1 (12 characters, 1
// page)".
std::string ReceiptWriter::pageCharacterCount(std::string_view label,
                                              std::int64_t characters,
                                              std::int64_t pages) {
  return std::string(label) + " (" + integer(characters) + " characters, " + integer(pages) +
         (pages == 1 ? " page)" : " pages)");
}

// Accepts the prefix followed by at least one ASCII digit and nothing else: "term-7" passes,
// "term-7a" does not. The size test rejects a bare "term-", which all_of would accept because it
// is true for an empty range.
bool ReceiptWriter::isTermId(std::string_view text) {
  constexpr std::string_view prefix = "term-";
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) {
    return false;
  }
  return std::all_of(text.begin() + prefix.size(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Only rules of kind "search_term" are tested; the ids of other kinds are returned as they are.
std::string ReceiptWriter::termLabel(const Rule& rule) {
  if (rule.kind == "search_term" && !isTermId(rule.rule_id)) {
    return "term (legacy id withheld)";
  }
  return rule.rule_id;
}

// Page entries carry no rule kind, so here every text has to have the form of a term id to be
// shown.
std::string ReceiptWriter::pageTermLabel(std::string_view term) {
  return isTermId(term) ? std::string(term) : std::string("term (legacy text withheld)");
}

// Takes pages counted from 0 and prints them from 1: a list holding 2 and 4 begins "Pages 3, 5 are
// scans". Callers pass a non-empty list, as an empty one would give a plural sentence without
// numbers.
std::string ReceiptWriter::textLayerClearedSentence(const std::vector<std::int64_t>& pages) {
  const bool one = pages.size() == 1;
  return std::string(one ? "Page " : "Pages ") +
         joined(pages, ", ", [](std::int64_t page) { return integer(page + 1); }) +
         (one ? " is a scan" : " are scans") +
         ", so the whole hidden OCR text layer was cleared. "
         "The exported file can no longer be searched for text on " +
         (one ? "that page" : "those pages") + ".";
}

// Merges two sources through a set, so the result is ascending and free of duplicates: a page
// check on 4 and the diagnostic "2,4" give 2 and 4.
std::vector<std::int64_t> ReceiptWriter::textLayerClearedPages(const VerificationRecord& record) {
  std::set<std::int64_t> pages;
  if (record.page_checks) {
    for (const PageCheckRecord& check : *record.page_checks) {
      if (check.text_layer_cleared.value_or(false)) {
        pages.insert(check.page);
      }
    }
  }
  if (record.diagnostics) {
    auto entry = record.diagnostics->find("text_layer_cleared_pages");
    if (entry != record.diagnostics->end()) {
      std::string_view rest = entry->second;
      for (;;) {
        std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        std::int64_t page = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), page);
        // The whole piece must be a number. from_chars skips no spaces and stops at the first
        // other character, so " 3" fails and "3x" is caught by the end test; a number too large
        // for the type sets ec. Such pieces are skipped and the rest still count.
        if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size()) {
          pages.insert(page);
        }
        if (comma == std::string_view::npos) {
          break;
        }
        // After a trailing comma the remainder is empty; the loop runs once more, skips the empty
        // piece and ends.
        rest.remove_prefix(comma + 1);
      }
    }
  }
  return std::vector<std::int64_t>(pages.begin(), pages.end());
}

// Quotes a text as one shell word. Without control characters plain single quotes suffice; with
// them the $'...' form of bash and zsh is used, so that they appear as visible escapes.
std::string ReceiptWriter::shellWord(std::string_view text) {
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    // char may be signed, and then the bytes of non-ASCII UTF-8 text would be negative and count
    // as control characters without this cast.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
  std::string out;
  if (!control) {
    out += '\'';
    for (char c : text) {
      if (c == '\'') {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and the quoting reopened: it's becomes 'it'\''s'.
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
    return out;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "$'";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // In this form a backslash starts an escape, so it has to be doubled; in the plain form above
    // it stands for itself.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7f) {
      // Both hex digits are written, so byte 0x07 gives \x07 and a digit that follows in the text
      // is not read as part of the escape.
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0f];
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace velkano
