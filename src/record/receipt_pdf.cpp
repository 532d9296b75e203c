/*
 * Lays a verification record out as a PDF receipt. The record is first turned into a flat list of
 * styled paragraphs, which layout wraps and stacks from the top margin down, opening a new page
 * when the next paragraph does not fit. The cursor and page number live in one LayoutState that
 * beginPage and layout both change. Drawing happens during layout, so writePDF can save the file
 * only after layout has returned.
 */
#include <algorithm>
#include <cmath>

#include "model/json_writer.h"
#include "pdf/qpdf_error.h"
#include "pdf/text_page_writer.h"
#include "record/receipt_writer.h"
#include "record/record_text.h"

namespace velkano {

namespace {

using Font = ReceiptWriter::Font;
using Color = ReceiptWriter::Color;
using Paragraph = ReceiptWriter::Paragraph;

// The gray level for text that is not black, on the scale where black is 0.0.
constexpr double kDarkGray = 0.3333;

// Wrapping and drawing must use the same face and size, or lines would come out wider or narrower
// than measured; keeping the two together ensures that.
struct FontFace {
  TextPageWriter::Face face;
  double size;
};

// The switch has no default label, so a compiler can warn when a new Font lacks a case. The return
// after it serves values outside the enumeration and equals the body font.
FontFace faceOf(Font font) {
  switch (font) {
    case Font::title:
      return {TextPageWriter::Face::helveticaBold, 20};
    case Font::heading:
      return {TextPageWriter::Face::helveticaBold, 12};
    case Font::body:
      return {TextPageWriter::Face::helvetica, 9.5};
    case Font::small:
      return {TextPageWriter::Face::helvetica, 8.5};
    case Font::mono:
      return {TextPageWriter::Face::courier, 8.5};
  }
  return {TextPageWriter::Face::helvetica, 9.5};
}

// The paragraph styles of the receipt.
enum class Style { title, subtitle, heading, body, body10, body8, digest, code, note, detail };

// The last number is the gap left below the paragraph. The body, body10 and body8 styles differ in
// that gap alone: 2 between the lines of a block, 10 or 8 to close one.
Paragraph paragraph(std::string text, Style style) {
  switch (style) {
    case Style::title:
      return {std::move(text), Font::title, Color::black, 2};
    case Style::subtitle:
      return {std::move(text), Font::body, Color::darkGray, 12};
    case Style::heading:
      return {std::move(text), Font::heading, Color::black, 6};
    case Style::body:
      return {std::move(text), Font::body, Color::black, 2};
    case Style::body10:
      return {std::move(text), Font::body, Color::black, 10};
    case Style::body8:
      return {std::move(text), Font::body, Color::black, 8};
    case Style::digest:
      return {std::move(text), Font::mono, Color::black, 8};
    case Style::code:
      return {std::move(text), Font::mono, Color::black, 2};
    case Style::note:
      return {std::move(text), Font::small, Color::darkGray, 10};
    case Style::detail:
      return {std::move(text), Font::small, Color::darkGray, 4};
  }
  return {std::move(text), Font::body, Color::black, 2};
}

// A text holding record values as one line: each line feed, then each carriage return, a space.
std::string oneLine(std::string text) {
  // Replacing in place keeps the length, so a carriage return followed by a line feed becomes two
  // spaces.
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

// Collects the receipt's paragraphs in reading order. Since add is the way in, and it runs oneLine
// on each text, a line break inside a record value cannot split a paragraph, and callers need not
// clean values themselves.
class Paragraphs {
 public:
  void add(std::string text, Style style) {
    list_.push_back(paragraph(oneLine(std::move(text)), style));
  }
  // Moves the list out, so it is called once, after the last add.
  std::vector<Paragraph> take() { return std::move(list_); }

 private:
  std::vector<Paragraph> list_;
};

// The digest comes last because its style carries the wider gap that separates this file from what
// follows.
void addFile(Paragraphs& p, std::string_view label, const FileRecord& file) {
  p.add(std::string(label) + file.name, Style::body);
  p.add("Size: " + RecordText::integer(file.size_bytes) +
            " bytes    Pages: " + RecordText::integer(file.pages),
        Style::body);
  p.add("SHA-256: " + file.sha256, Style::digest);
}

// Writes two to five paragraphs for one check. Pages are stored from 0 and shown from 1, so stored
// page 2 reads "Page 3". A missing candidate flag counts as false.
void addPixelCheck(Paragraphs& p, const PixelCheckRecord& check) {
  p.add(
      "Page " + RecordText::integer(check.page + 1) + ": " + check.path + " \u2014 " + check.status,
      Style::body);
  p.add("  ink=" + RecordText::fraction(check.ink_fraction) +
            "  changed=" + RecordText::fraction(check.changed_fraction) + "  " + check.detail,
        Style::detail);
  const bool found = check.candidate_found.value_or(false);
  const bool accepted = check.candidate_accepted.value_or(false);
  if (found) {
    p.add("  Candidate: source=ink_search accepted=" + RecordText::yesNo(accepted) + " " +
              ReceiptWriter::rectText(check.candidate_box).value_or(""),
          Style::detail);
    if (accepted) {
      // The pair is printed even when a box is absent, with "n/a" in its place, so that an
      // accepted candidate shows both lines.
      p.add("  Before: " + ReceiptWriter::rectText(check.hit_box_before).value_or("n/a"),
            Style::detail);
      p.add("  After: " + ReceiptWriter::rectText(check.hit_box_after).value_or("n/a"),
            Style::detail);
    }
  } else if (check.status == "uncertain") {
    // Of the checks without a candidate, those with the status "uncertain" get this advice; the
    // others end after their figures.
    p.add("  Candidate: none found; draw a region over the visible content.", Style::detail);
  }
}

// An empty term or region list reads "none" rather than leaving a gap. Term names go through
// pageTermLabel, which replaces whatever is not a term id, so an entry starts like "Page 3: terms
// term-1 (2 hits); regions none".
std::string pageCheckText(const PageCheckRecord& check) {
  std::string terms = check.terms.empty()
                          ? std::string("none")
                          : RecordText::joined(check.terms, ", ", [](const PageTermRecord& term) {
                              return ReceiptWriter::pageTermLabel(term.term) + " (" +
                                     RecordText::integer(term.hits) + " hits)";
                            });
  std::string regions =
      check.region_ids.empty()
          ? std::string("none")
          : RecordText::joined(check.region_ids, ", ", [](const std::string& id) { return id; });
  std::string text = "Page " + RecordText::integer(check.page + 1) + ": terms " + terms +
                     "; regions " + regions + "; rasterized " + RecordText::yesNo(check.rasterized);
  if (check.text_layer_cleared.value_or(false)) {
    text += "; text layer cleared (not searchable)";
  }
  return text;
}

}  // namespace

// Builds the receipt's text in a fixed section order without touching a PDF. Sections whose data
// may be missing or empty get their heading only when there is an entry to show, while the
// outcome, files, rule and check headings are written regardless.
std::vector<Paragraph> ReceiptWriter::paragraphs(const VerificationRecord& record) {
  Paragraphs p;
  p.add("Velkano Redaction Verification Receipt", Style::title);
  p.add("Verification Receipt", Style::subtitle);

  p.add("Outcome and Versions", Style::heading);
  p.add("Outcome: " + std::string(rawValue(record.outcome)) +
            "    Support mode: " + std::string(rawValue(record.support.mode)),
        Style::body);
  p.add("Generated: " + record.created_at, Style::body);
  p.add("App: " + record.app.name + " " + record.app.version + " (build " + record.app.build + ")",
        Style::body);
  p.add("PDF engine: " + record.tool.pdf_engine, Style::body);
  p.add("File engine: " + record.tool.file_engine, Style::body);
  if (record.tool.subset_engine) {
    p.add("Subset engine: " + *record.tool.subset_engine, Style::body);
  }
  // Joined into one paragraph before adding, so that the optional detail wraps together with its
  // code and the section's closing gap comes once.
  std::string reason = "Support reason: " + record.support.reason_code;
  if (record.support.reason_detail) {
    reason += " \u2014 " + *record.support.reason_detail;
  }
  p.add(reason, Style::body10);

  p.add("Files and SHA-256", Style::heading);
  addFile(p, "Input: ", record.input);
  if (record.output) {
    addFile(p, "Output: ", *record.output);
  } else {
    // The outcome alone picks the wording: uncertain reads as withheld, and any other outcome
    // without an output reads as refused. The style leaves the same gap of 8 that a digest line
    // would.
    p.add(record.outcome == Outcome::uncertain ? "Output: none (withheld: pixel removal uncertain)"
                                               : "Output: none (processing was refused)",
          Style::body8);
  }
  p.add(
      "SHA-256 is computed over all file bytes; run shasum -a 256 <file> in a terminal to "
      "recompute independently.",
      Style::note);

  const RuleSnapshot& rules = record.rule_snapshot;
  p.add("Rule Snapshot", Style::heading);
  p.add("Mode: " + rules.mode + "    Total hits: " + RecordText::integer(rules.hit_count),
        Style::body);
  p.add("Target pages (0-based): " + RecordText::joined(rules.pages, ", ", RecordText::integer),
        Style::body);
  for (const auto& [label, style] : RecordText::styles(rules)) {
    p.add(label + style, Style::body);
  }
  for (const Rule& rule : rules.rules) {
    // termLabel stands in for the raw rule id, so a search term whose id is not of the "term-12"
    // form is not printed.
    p.add("- " + termLabel(rule) + "  Type: " + rule.kind +
              "  Hits: " + RecordText::integer(rule.hit_count),
          Style::body);
  }

  if (record.terms && !record.terms->empty()) {
    p.add("Terms", Style::heading);
    for (const TermRecord& term : *record.terms) {
      p.add(pageCharacterCount(term.id, term.characters, term.pages), Style::body);
    }
  }
  if (record.page_checks && !record.page_checks->empty()) {
    p.add("Per-Page Result", Style::heading);
    for (const PageCheckRecord& check : *record.page_checks) {
      p.add(pageCheckText(check), Style::body);
    }
  }
  // The pages come from the page checks and the diagnostics together, so this section can appear
  // even when the record has no page checks.
  std::vector<std::int64_t> cleared = textLayerClearedPages(record);
  if (!cleared.empty()) {
    p.add("Text Layer Cleared", Style::heading);
    p.add(textLayerClearedSentence(cleared), Style::body);
    p.add(
        "This happens on scan pages: the page image is kept and only the hidden OCR text is "
        "removed, so full-text search will not find text there after export.",
        Style::note);
  }

  p.add("Check Details", Style::heading);
  for (const CheckResult& check : record.checks) {
    std::string line = check.id + ": " + check.status;
    // Tests whether a count is present, not its value, so a count of zero is still printed as
    // "count=0".
    if (check.count) {
      line += "  count=" + RecordText::integer(*check.count);
    }
    p.add(line, Style::body);
    if (check.detail && !check.detail->empty()) {
      p.add("  " + *check.detail, Style::detail);
    }
  }

  if (record.pixel_checks && !record.pixel_checks->empty()) {
    p.add("Pixel Checks", Style::heading);
    p.add(
        "Each page states whether the text layer, pixels, or both were processed, and whether "
        "the hit-area pixels actually changed.",
        Style::body);
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      addPixelCheck(p, check);
    }
  }

  if (!record.notifications.empty()) {
    p.add("Notifications and Downgrades", Style::heading);
    for (const NotificationEvent& notice : record.notifications) {
      p.add("[" + notice.code + "] " + notice.message, Style::body);
      p.add("Action: " + notice.action + "  Language: " + notice.locale, Style::detail);
    }
  }
  if (record.diagnostics && !record.diagnostics->empty()) {
    p.add("Diagnostics", Style::heading);
    for (const auto& [key, value] : *record.diagnostics) {
      p.add(key + " = " + value, Style::code);
    }
  }
  p.add(
      "This receipt was generated by Velkano and describes a single processing result. The "
      "record does not contain removed page text; per-page entries list term ids and region "
      "rules.",
      Style::note);
  return p.take();
}

// Starts a page in the layout state and, when there is a writer, in the PDF as well. Both must
// advance together, or the placements would name other pages than those drawn on.
void ReceiptWriter::beginPage(LayoutState& state, TextPageWriter* pages) {
  if (pages != nullptr) {
    pages->beginPage();  // ends the open page first
  }
  // The page number rises only if a page was already open: the first call leaves it at its
  // starting value, and each later call adds one.
  if (state.pageOpen) {
    ++state.pages;
  }
  state.pageOpen = true;
  state.cursor = kMargin;
}

// Places each paragraph and returns the placements in input order. With a null writer nothing is
// drawn, but wrapping, heights and page breaks are computed the same way, so the result can be
// used to measure a receipt.
std::vector<ReceiptWriter::Placement> ReceiptWriter::layout(
    const std::vector<Paragraph>& paragraphs,
    TextPageWriter* pages) {
  std::vector<Placement> placements;
  placements.reserve(paragraphs.size());
  LayoutState state;
  beginPage(state, pages);
  for (const Paragraph& paragraph : paragraphs) {
    const FontFace font = faceOf(paragraph.font);
    const double lineHeight = TextPageWriter::kLineHeight * font.size;
    Placement placed;
    // showable runs before wrap, so that widths are measured on the text that will be drawn and
    // not on the raw record value.
    placed.lines = TextPageWriter::wrap(font.face, font.size,
                                        TextPageWriter::showable(paragraph.text), kTextWidth);
    // Heights are rounded up to whole units: three lines of 11.4 make 34.2 and take 35.
    // Subtracting 1e-9 keeps a product that floating-point error has put a hair above 24 from
    // becoming 25. The minimum of 1 covers a paragraph without lines.
    placed.height =
        std::max(1.0, std::ceil(static_cast<double>(placed.lines.size()) * lineHeight - 1e-9));
    // A paragraph is moved to the next page whole, never split. The gap below it is not part of
    // the test, so its last line may end right at the bottom margin.
    if (state.cursor + placed.height > kPageHeight - kMargin) {
      beginPage(state, pages);
    }
    placed.page = state.pages;
    placed.top = state.cursor;
    if (pages != nullptr) {
      const double gray = paragraph.color == Color::black ? 0.0 : kDarkGray;
      for (std::size_t i = 0; i < placed.lines.size(); ++i) {
        pages->drawLine(font.face, font.size, gray, kMargin,
                        placed.top + static_cast<double>(i) * lineHeight, placed.lines[i]);
      }
    }
    // The gap is added after placing; if the next paragraph opens a new page, the cursor is reset
    // to the margin and the gap is dropped.
    state.cursor += placed.height + paragraph.spacing;
    placements.push_back(std::move(placed));
  }
  return placements;
}

// Returns the number of pages written. A QPDFError from any step, drawing included, becomes a
// ReceiptError of kind cannotCreate; other exceptions pass through unchanged.
std::size_t ReceiptWriter::writePDF(const VerificationRecord& record,
                                    const std::filesystem::path& url) {
  try {
    TextPageWriter pages(kPageWidth, kPageHeight);
    pages.setInfo("Velkano Redaction Verification Receipt",
                  "Velkano " + JsonWriter::validUtf8(record.app.version));
    layout(paragraphs(record), &pages);
    pages.write(url);
    return pages.pageCount();
  } catch (const QPDFError&) {
    throw ReceiptError(ReceiptError::Kind::cannotCreate);
  }
}

}  // namespace velkano
