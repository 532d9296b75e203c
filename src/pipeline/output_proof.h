#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "raster/pixel_proof.h"
#include "record/term_hits.h"

namespace velkano {

// The pixel proof as the export runs use it: the shapes a run's marks must cover on its
// pages (read from the input, independently of what any pass painted or drew), the proof of
// an output, and how its result reads in the record.
struct OutputProof {
  using BoxesByPage = std::map<std::int64_t, std::vector<Rect>>;
  using Diagnostics = std::map<std::string, std::string>;
  // Page -> glyph boxes (closed polygons, page space).
  using GlyphBoxes = std::map<std::int64_t, std::vector<std::vector<Point>>>;

  // The page-space glyph boxes of every hit of `terms` among one page's characters: the ink
  // quadrilateral of each character that draws (HitGlyphs).
  static std::vector<std::vector<Point>> hitGlyphBoxes(const std::vector<std::string>& terms,
                                                       const std::vector<PDFCharBox>& boxes);

  // The input's page texts, as PDFiumVerifier::pageTexts gives them, and, read with them from
  // the same PDFium text pages, the hits' glyph boxes of every page of `termMap`.
  struct InputRead {
    std::vector<std::string> pageTexts;
    GlyphBoxes hitGlyphs;
  };
  static InputRead readInput(const std::filesystem::path& input, const TermHits::TermMap& termMap);

  // What one run marked.
  struct Marks {
    TermHits::TermMap termMap;                // valid: page -> terms
    std::vector<RegionSelection> selections;  // valid, usable
    // Boxes painted on a page in place of its term search (OCR runs, accepted candidates):
    // they are that page's hit shapes (the pixel check of its OCR hits proves the glyphs of
    // the hits, which may lie elsewhere, as an accepted candidate shows).
    std::optional<BoxesByPage> paintedBoxes;
    std::vector<std::string> inputPageTexts;  // PDFium's, for the hits each page must show
    std::vector<std::int64_t> pages;          // the pages to prove, ascending
    // The hits' glyph boxes as readInput read them; a term page without an entry has them
    // made from the characters the proof reads.
    std::optional<GlyphBoxes> hitGlyphs;
    // Where pages draw a term in content PDFium's text does not hold (DrawnTermAreas), page
    // space: painted like hits, proven like them.
    std::map<std::int64_t, std::vector<Quad>> drawnAreas;
  };

  struct Request {
    std::filesystem::path input;
    std::filesystem::path output;
    Marks marks;
    PixelProof::Marking marking = PixelProof::Marking::painted;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;
  };

  struct Outcome {
    std::vector<PixelProof::PageResult> pages;
    bool passed() const;
    // "page 3 (2 of 14 boxes uncovered)", the failing pages joined with "; ", 1-based.
    std::string failures() const;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The shapes of every page of `marks.pages`: the painted boxes and each selection's
  // polygon, and, made from the input's PDFium characters while the proof reads them, the
  // hits' glyph boxes and the characters each selection touches. Empty when the input's
  // page geometry cannot be read for a page with a selection. Never throws.
  static std::vector<ProofPage> proofPages(const std::filesystem::path& input, const Marks& marks);

  // proofPages and PixelProof::prove. Never throws.
  static Outcome prove(const Request& request);

  // The record's keys for a proof, each under `prefix` ("pixel_proof" for a rebuilt output,
  // "precision_pixel_proof" for a Precision output): prefix = "pass" or "fail",
  // prefix + "_boxes" = "p<page>:<boxes measured>" for every page, prefix + "_failed_pages"
  // = the failing pages, joined with "," (0-based, as "blocked_pages"), only when one failed.
  static Diagnostics diagnostics(const std::string& prefix, const Outcome& outcome);
};

}  // namespace velkano
