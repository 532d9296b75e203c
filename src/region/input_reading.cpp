/*
 * Opens the PDF once with qpdf and, page by page, compares the text its fonts spell with the text
 * PDFium gave for the same page. Each page goes through the content editor's reading, then a
 * character tally in both directions, then a count of each term's occurrences in the two texts.
 * The tallies and counts decide whether the page needs Strict, and for such a page the matched
 * glyphs are turned into areas to mark. A page that cannot be taken apart is skipped while the
 * rest go on, so the results hold page numbers rather than relying on position.
 */
#include "region/input_reading.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "analysis/character_tally.h"
#include "analysis/term_search.h"
#include "model/page_geometry.h"
#include "pdf/qpdf_document.h"
#include "pdf/text_search.h"
#include "platform/number_text.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"
#include "region/drawn_term_areas.h"

namespace velkano {

namespace {

// Goes through the content editor's own UTF-8 conversion, because the search in the page's reading
// works on scalars, not on bytes or UTF-16 units.
std::u32string scalarsOf(std::string_view utf8) {
  std::vector<char32_t> scalars;
  ContentEditor::appendScalars(utf8, scalars);
  return {scalars.begin(), scalars.end()};
}

// The decoded content streams of a page; absent when one cannot be read.
std::optional<std::vector<Bytes>> contentsOf(const QPDFDocument& document, ObjectHandle page) {
  std::vector<Bytes> contents;
  for (ObjectHandle stream : document.pageContentStreams(page)) {
    std::optional<Bytes> data = document.streamData(stream);
    // One unreadable stream drops the whole page. A reading made from the remaining streams would
    // lack characters and look like a disagreement with PDFium.
    if (!data) {
      return std::nullopt;
    }
    contents.push_back(std::move(*data));
  }
  return contents;
}

}  // namespace

// Both limits must be met. With 100 characters 3 differing are enough, since 3 is above 2; with
// 200 it takes 5, since 4 is not above 4. On a page of 10 characters 2 differing stay below the
// minimum of 3, although they are a fifth of the text.
bool InputReading::disagree(std::int64_t differing, std::int64_t characters) {
  return differing >= minimumDiffering &&
         static_cast<double>(differing) > maximumShare * static_cast<double>(characters);
}

// The pointers lead into this result's own pages, so they hold only while the result lives and its
// page list is not changed.
std::vector<const InputReading::Page*> InputReading::Result::needingStrict() const {
  std::vector<const Page*> found;
  for (const Page& page : pages) {
    if (page.needsStrict()) {
      found.push_back(&page);
    }
  }
  return found;
}

InputReading::Result InputReading::read(const std::filesystem::path& input,
                                        const std::vector<std::string>& pdfiumTexts,
                                        const TermsByPage& termMap,
                                        const std::vector<std::string>& terms) {
  Result result;
  // Inside a read scope, the document the run's other readers parsed.
  std::shared_ptr<const QPDFDocument> document;
  try {
    document = QPDFDocument::openForReading(input);
  } catch (const std::exception&) {
    return result;
  }
  result.opened = true;
  // Declared outside the loop because each page's font scope gets a pointer to it; it has to
  // outlive them all.
  FontScope::SharedDecoders decoders;
  const std::int64_t count = document->pageCount();
  for (std::int64_t index = 0; index < count; ++index) {
    const OptHandle page = document->page(index);
    if (!page || !document->isDictionary(*page)) {
      continue;
    }
    const std::optional<std::vector<Bytes>> contents = contentsOf(*document, *page);
    if (!contents) {
      continue;
    }
    FontScope fonts(*document, document->getInherited(*page, "/Resources"), &decoders,
                    ToUnicodeReading::asWritten);
    const ContentEditor::PageReading reading = ContentEditor::readPage(*contents, fonts);
    const auto at = static_cast<std::size_t>(index);
    // A page past the end of the PDFium texts counts as having empty text, so whatever our reading
    // finds there is in excess. The reference keeps the temporary string alive to the end of the
    // loop body.
    const std::string& pdfiumText = at < pdfiumTexts.size() ? pdfiumTexts[at] : std::string();

    Page checked;
    checked.index = index;
    const CharacterTally ours = CharacterTally::ofScalars(reading.text);
    const CharacterTally theirs = CharacterTally::ofUtf8(pdfiumText);
    // Tallied both ways, so that characters missing from either side count. If ours has 5 that
    // theirs lacks and theirs 2 that ours lacks, the page differs by 5, not 7.
    checked.differing = std::max(ours.beyond(theirs), theirs.beyond(ours));
    checked.characters = std::max(ours.total(), theirs.total());
    checked.disagrees = disagree(checked.differing, checked.characters);
    const auto own = termMap.find(index);
    // An entry in the map makes this a term page, and its own terms then replace the run's list
    // instead of adding to it.
    checked.termPage = own != termMap.end();
    const std::vector<std::string>& pageTerms = checked.termPage ? own->second : terms;

    // Our occurrences first; PDFium's text is searched only for a term we find.
    std::vector<TextMatch> matches;
    std::set<std::string> found;  // the terms our reading spells at least once
    if (!reading.text.empty()) {
      const ScalarTextSearch search(reading.text);
      std::optional<std::u16string> pdfiumUnits;
      for (const std::string& term : pageTerms) {
        // A repeated term would put its matches into the list twice.
        if (term.empty() || found.contains(term)) {
          continue;
        }
        std::vector<TextMatch> spelled = search.find(scalarsOf(term));
        if (spelled.empty()) {
          continue;
        }
        found.insert(term);
        // Converted at the first term found and kept for the page's other terms; a page where our
        // reading finds none skips the work.
        if (!pdfiumUnits) {
          pdfiumUnits = utf8ToUtf16(pdfiumText);
        }
        // Counts are compared, not mere presence: 3 occurrences in our reading against 2 in
        // PDFium's text put the term on the list, 2 against 2 do not.
        if (spelled.size() > TextSearch::find(*pdfiumUnits, utf8ToUtf16(term)).size()) {
          checked.terms.push_back(term);
        }
        // Matches are kept even when the counts agree, since another term or the character tally
        // may still send the page to Strict, and then these places are marked too.
        matches.insert(matches.end(), spelled.begin(), spelled.end());
      }
    }
    if (checked.needsStrict()) {
      const Rect media = PageGeometry::read(*page, *document).media.standardized();
      checked.areas = DrawnTermAreas::ofReading(reading, matches, media);
      // A page whose readings part, with a term neither finds, or drawn in a font whose
      // glyphs readers place apart: nowhere on it can a term be placed, so all of it is.
      const bool doubtfulFont = std::any_of(
          reading.shows.begin(), reading.shows.end(),
          [](const ContentEditor::ShowPlace& show) { return show.font->widthsInDoubt(); });
      // Asked only where the readings disagree. On a page where they agree, a term missing from
      // both is taken as not being there.
      const bool unfound =
          checked.termPage && checked.disagrees &&
          std::any_of(pageTerms.begin(), pageTerms.end(), [&](const std::string& term) {
            return !term.empty() && !found.contains(term) &&
                   !TermSearch::contains(pdfiumText, term);
          });
      const bool placeable = !doubtfulFont && !unfound;
      if (!placeable) {
        // The whole media box replaces the areas found so far, which it covers anyway.
        checked.areas = {Quad::of(media)};
      }
    }
    result.pages.push_back(std::move(checked));
  }
  return result;
}

// Page clauses are joined with semicolons. A page with index 2 where 12 of 400 characters differ
// is named as page 3 with a share of 3 percent.
std::string InputReading::describe(const std::vector<const Page*>& pages) {
  std::string text;
  for (const Page* page : pages) {
    text += text.empty() ? "" : "; ";
    text += "page " + NumberText::integer(page->index + 1) + ": ";
    if (!page->terms.empty()) {
      text += "the fonts spell a term PDFium's text does not hold";
    }
    // The same condition as in needsStrict: on a page without terms of its own a difference in
    // characters is no reason for Strict, so it is not given as one.
    if (page->termPage && page->disagrees) {
      text += page->terms.empty() ? "" : ", and ";
      const double share = page->characters > 0 ? static_cast<double>(page->differing) /
                                                      static_cast<double>(page->characters)
                                                : 0;
      text += NumberText::integer(page->differing) + " of " +
              NumberText::integer(page->characters) + " characters (" +
              NumberText::fixed(share * 100, 1) + "%) differ from PDFium's text";
    }
  }
  return "Our own reading of the fonts differs from PDFium's text on " + text + ".";
}

}  // namespace velkano
