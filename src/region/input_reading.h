#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace velkano {

// Our own reading of an input set beside PDFium's. Every page is read as the content editor
// reads it (ContentEditor::readPage, the forms it draws included), through fonts that read a
// faulty ToUnicode map as its entries stand in the file (ToUnicodeReading::asWritten), and
// compared with PDFium's page text. A page where the fonts spell a term more often than
// PDFium's text holds it, or a term page whose two readings differ in more than a small share
// of their characters (InputReading::disagree), is one where PDFium alone cannot prove the
// term gone: the run renders it in Strict, with the places where our decoding puts the
// terms' glyphs marked beside PDFium's hits.
struct InputReading {
  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;

  // Two readings of a page disagree when the characters one of them has beyond the other
  // (white space and ligatures aside, CharacterTally) are more than `maximumShare` of the
  // larger one's and at least `minimumDiffering`. No page of the producer fixtures
  // (tests/fixtures/producers) comes near: tests/region/input_reading_test.cpp measures them.
  static constexpr double maximumShare = 0.02;
  static constexpr std::int64_t minimumDiffering = 3;
  static bool disagree(std::int64_t differing, std::int64_t characters);

  // One page as both readers take it.
  struct Page {
    std::int64_t index = 0;  // 0-based
    // The terms our reading spells on the page more often than PDFium's text holds them: the
    // page's own terms, or the run's for a page without any.
    std::vector<std::string> terms;
    std::int64_t differing = 0;   // characters one reading has beyond the other
    std::int64_t characters = 0;  // the larger reading's characters
    bool disagrees = false;       // disagree(differing, characters)
    bool termPage = false;
    // Where our decoding places the page's terms (DrawnTermAreas::ofReading); set only on a
    // page that needs Strict.
    std::vector<Quad> areas;

    // The page needs Strict: it spells a term PDFium does not, or it is a term page whose
    // readings disagree.
    bool needsStrict() const { return !terms.empty() || (termPage && disagrees); }
  };

  struct Result {
    bool opened = false;      // qpdf could read the file
    std::vector<Page> pages;  // every page read, ascending
    std::vector<const Page*> needingStrict() const;
  };

  // `pdfiumTexts`: PDFium's page texts of `input` (PDFiumVerifier::pageTexts); `termMap` the
  // run's valid term map and `terms` its distinct terms. A page qpdf cannot read is left
  // out. Never throws.
  static Result read(const std::filesystem::path& input,
                     const std::vector<std::string>& pdfiumTexts,
                     const TermsByPage& termMap,
                     const std::vector<std::string>& terms);

  // One sentence naming the pages where the readings part and how, for a notice and the
  // record's support detail (pages 1-based; never a term).
  static std::string describe(const std::vector<const Page*>& pages);
};

}  // namespace velkano
