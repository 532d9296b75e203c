/*
 * Works out the shapes that a run's marks must cover on each page, has PixelProof measure an
 * output against them, and words the result for messages and for the record. proofPages adds the
 * shapes it already knows at once and leaves those that depend on a page's characters to a
 * callback. prove takes a page list of the wrong length as a sign that the input's geometry could
 * not be read. readInput can run beforehand: its glyph boxes, handed on in Marks, spare proofPages
 * the term search on those pages. Nothing is kept between calls.
 */
#include "pipeline/output_proof.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "model/page_geometry.h"
#include "model/region_geometry.h"
#include "pdf/qpdf_document.h"
#include "platform/number_text.h"
#include "precision/hit_glyphs.h"
#include "precision/page_overlay.h"

namespace velkano {

namespace {

// Standardizing first gives the same order whatever the signs of width and height: round the edge
// from (minX, minY), so that neighbouring points form a side. A box from (10, 20) to (30, 50)
// gives (10, 20), (30, 20), (30, 50), (10, 50).
std::vector<Point> corners(const Rect& rect) {
  const Rect r = rect.standardized();
  return {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
}

std::string decimal(std::int64_t value) {
  return NumberText::integer(value);
}

// Every page fails when the input cannot be read for its shapes.
OutputProof::Outcome unreadable(const std::vector<std::int64_t>& pages) {
  OutputProof::Outcome outcome;
  for (std::int64_t page : pages) {
    outcome.pages.push_back(PixelProof::PageResult{page, 0, 0, PixelProof::kRenderFailed});
  }
  return outcome;
}

// The pages' geometries, read with qpdf as the painters read them; absent when the input
// cannot be opened or lacks a page.
std::optional<std::map<std::int64_t, PageGeometry>> geometries(
    const std::filesystem::path& input,
    const std::vector<std::int64_t>& pages) {
  std::map<std::int64_t, PageGeometry> result;
  // With no page to read, the input is not opened and the result is an empty map, not an absent
  // one, so a run without selections cannot fail here.
  if (pages.empty()) {
    return result;
  }
  try {
    const std::shared_ptr<const QPDFDocument> document = QPDFDocument::openForReading(input);
    for (std::int64_t index : pages) {
      OptHandle page = document->page(index);
      if (!page) {
        return std::nullopt;
      }
      result.emplace(index, PageGeometry::read(*page, *document));
    }
  } catch (const QPDFError&) {
    // One failing page discards the geometries read before it: the caller gets all the pages it
    // asked for or none.
    return std::nullopt;
  }
  return result;
}

}  // namespace

std::vector<std::vector<Point>> OutputProof::hitGlyphBoxes(const std::vector<std::string>& terms,
                                                           const std::vector<PDFCharBox>& boxes) {
  std::vector<std::vector<Point>> glyphs;
  for (const HitGlyphs& hit : HitGlyphs::find(terms, boxes)) {
    for (const Quad& glyph : hit.glyphs) {
      glyphs.emplace_back(std::begin(glyph.p), std::end(glyph.p));
    }
  }
  return glyphs;
}

OutputProof::InputRead OutputProof::readInput(const std::filesystem::path& input,
                                              const TermHits::TermMap& termMap) {
  InputRead read;
  std::set<std::int64_t> termPages;
  for (const auto& [page, terms] : termMap) {
    termPages.insert(page);
  }
  // Only the hits' characters need their ink. Each term's runs come in page order, so a copy
  // in a run is found again by walking the page's characters on from the last one found.
  const auto hitCharacters = [&](std::int64_t index, const std::vector<PDFCharBox>& boxes) {
    std::vector<std::size_t> picked;
    const auto terms = termMap.find(index);
    if (terms == termMap.end()) {
      return picked;
    }
    for (const std::string& term : terms->second) {
      // Each term searches from the start of the page again, so two overlapping terms may pick the
      // same index twice, and the list ascends only within a term. A run found at 4, 5 and 6
      // leaves next at 7, where the term's following run goes on.
      std::size_t next = 0;
      for (const std::vector<PDFCharBox>& run : PageOverlay::matchRuns(term, boxes)) {
        for (const PDFCharBox& glyph : run) {
          std::size_t k = next;
          while (k < boxes.size() && !(boxes[k] == glyph)) {
            ++k;
          }
          // A glyph that is not found leaves next where it was, so the glyphs after it can still
          // be matched.
          if (k < boxes.size()) {
            picked.push_back(k);
            next = k + 1;
          }
        }
      }
    }
    return picked;
  };
  PDFiumVerifier::visitAllPages(
      input, termPages, hitCharacters,
      [&](std::int64_t index, const std::string& text, const std::vector<PDFCharBox>& boxes) {
        read.pageTexts.push_back(text);
        if (auto terms = termMap.find(index); terms != termMap.end()) {
          // A term page without hits gets an empty entry too. proofPages then sees the page as
          // already searched and does not search it again.
          read.hitGlyphs[index] = hitGlyphBoxes(terms->second, boxes);
        }
      });
  return read;
}

// An outcome without pages passes, as all_of holds for an empty range.
bool OutputProof::Outcome::passed() const {
  return std::all_of(pages.begin(), pages.end(),
                     [](const PixelProof::PageResult& page) { return page.passed(); });
}

std::string OutputProof::Outcome::failures() const {
  std::string text;
  for (const PixelProof::PageResult& page : pages) {
    if (page.passed()) {
      continue;
    }
    text += (text.empty() ? "page " : "; page ") + decimal(page.pageIndex + 1);
    // Only uncovered ink has counts worth showing; any other failure is named by its detail.
    if (page.detail == PixelProof::kInkUncovered) {
      text += " (" + decimal(page.failedBoxes) + " of " + decimal(page.boxes) + " boxes uncovered)";
    } else {
      text += " (" + page.detail + ")";
    }
  }
  return text;
}

std::vector<ProofPage> OutputProof::proofPages(const std::filesystem::path& input,
                                               const Marks& marks) {
  // Grouped by page for the lookups below, which go through marks.pages: a selection on a page
  // outside that list adds no shape.
  std::map<std::int64_t, std::vector<RegionSelection>> selectionsByPage;
  for (const RegionSelection& selection : marks.selections) {
    selectionsByPage[selection.pageIndex].push_back(selection);
  }
  const std::map<std::int64_t, TermHits::CountMap> counts =
      TermHits::countsByPage(marks.termMap, marks.inputPageTexts);

  std::map<std::int64_t, ProofPage> pages;
  std::vector<std::int64_t> geometryPages;
  std::set<std::int64_t> painted;  // pages whose marks are the painted boxes
  for (std::int64_t index : marks.pages) {
    ProofPage& page = pages[index];
    page.pageIndex = index;
    if (auto found = counts.find(index); found != counts.end()) {
      // Hits are summed over the page's terms: 2 of one term and 3 of another make 5.
      for (const auto& [term, hits] : found->second) {
        page.hitsInInput += hits;
      }
    }
    if (marks.paintedBoxes) {
      if (auto found = marks.paintedBoxes->find(index); found != marks.paintedBoxes->end()) {
        for (const Rect& box : found->second) {
          page.shapes.push_back(ProofShape{corners(box), ProofShape::Kind::hit});
        }
        // Being listed is enough: a page whose list of painted boxes is empty still counts as
        // painted, and its terms are not searched below.
        painted.insert(index);
      }
    }
    if (auto areas = marks.drawnAreas.find(index); areas != marks.drawnAreas.end()) {
      for (const Quad& area : areas->second) {
        page.shapes.push_back(
            ProofShape{{std::begin(area.p), std::end(area.p)}, ProofShape::Kind::hit});
      }
    }
    // Only pages with selections need their geometry, which turns a selection into page-space
    // points. Collecting them first lets one opening of the input serve them all.
    if (selectionsByPage.count(index) > 0) {
      geometryPages.push_back(index);
    }
  }
  const std::optional<std::map<std::int64_t, PageGeometry>> geometry =
      geometries(input, geometryPages);

  // The hits' glyph boxes and the characters each region touches come from the input page's
  // characters, read while the proof draws it.
  for (auto& [index, page] : pages) {
    // Stays empty when the page's hit shapes are already known, from painted boxes or from
    // readInput. Otherwise it takes the page's terms, for the callback to search.
    std::vector<std::string> terms;
    if (auto found = marks.termMap.find(index);
        found != marks.termMap.end() && painted.count(index) == 0) {
      // The default iterator is only a filler for absent hitGlyphs. The condition below tests
      // hitGlyphs first, so the filler is never compared.
      const auto glyphs = marks.hitGlyphs ? marks.hitGlyphs->find(index)
                                          : OutputProof::GlyphBoxes::const_iterator();
      if (marks.hitGlyphs && glyphs != marks.hitGlyphs->end()) {
        for (const std::vector<Point>& glyph : glyphs->second) {
          page.shapes.push_back(ProofShape{glyph, ProofShape::Kind::hit});
        }
      } else {
        terms = found->second;
      }
    }
    std::vector<std::vector<Point>> polygons;
    if (auto selections = selectionsByPage.find(index);
        selections != selectionsByPage.end() && geometry) {
      const PageGeometry& pageGeometry = geometry->at(index);
      for (const RegionSelection& selection : selections->second) {
        std::vector<Point> polygon = pageGeometry.pagePoints(selection);
        // Fewer than three points enclose no area, so such a selection gives neither a region
        // shape nor touched characters.
        if (polygon.size() >= 3) {
          page.shapes.push_back(ProofShape{polygon, ProofShape::Kind::region});
          polygons.push_back(std::move(polygon));
        }
      }
    }
    if (terms.empty() && polygons.empty()) {
      continue;
    }
    // Must be set before the next statement, which moves terms away and would leave this false.
    page.charactersWithInk = !terms.empty();
    // The callback owns its terms and polygons, so it stays valid after this function returns and
    // its locals are gone.
    page.fromCharacters = [terms = std::move(terms),
                           polygons = std::move(polygons)](const std::vector<PDFCharBox>& boxes) {
      std::vector<ProofShape> shapes;
      for (std::vector<Point>& glyph : hitGlyphBoxes(terms, boxes)) {
        shapes.push_back(ProofShape{std::move(glyph), ProofShape::Kind::hit});
      }
      // Each polygon is tested by itself: a character that meets two of them gives two touched
      // shapes.
      for (const std::vector<Point>& polygon : polygons) {
        for (const PDFCharBox& box : boxes) {
          if (RegionGeometry::characterMeetsPolygon(polygon, box)) {
            shapes.push_back(ProofShape{corners(box.box), ProofShape::Kind::touched});
          }
        }
      }
      return shapes;
    };
  }
  // A page with selections whose geometry could not be read cannot be proven.
  if (!geometry) {
    return {};
  }
  std::vector<ProofPage> result;
  result.reserve(pages.size());
  for (auto& [index, page] : pages) {
    result.push_back(std::move(page));
  }
  return result;
}

OutputProof::Outcome OutputProof::prove(const Request& request) {
  const Marks& marks = request.marks;
  std::vector<ProofPage> pages = proofPages(request.input, marks);
  // proofPages returns one entry for each distinct page, hence the set: pages 1, 4 and 7 must give
  // 3 entries, and 0 means that the geometry could not be read.
  if (pages.size() != std::set<std::int64_t>(marks.pages.begin(), marks.pages.end()).size()) {
    return unreadable(marks.pages);
  }
  PixelProof::Request proof;
  proof.input = request.input;
  proof.output = request.output;
  proof.pages = std::move(pages);
  proof.marking = request.marking;
  proof.style = request.textStyle;
  proof.barTone = request.barTone;
  proof.imageFill = request.imageFill;
  return Outcome{PixelProof::prove(proof)};
}

OutputProof::Diagnostics OutputProof::diagnostics(const std::string& prefix,
                                                  const Outcome& outcome) {
  std::string boxes;
  std::string failed;
  for (const PixelProof::PageResult& page : outcome.pages) {
    // Pages are 0-based here, unlike in failures(). If page 0 passes with 14 boxes and page 2
    // fails with 3, the values are "p0:14,p2:3" and "2", while failures() speaks of page 3.
    boxes += (boxes.empty() ? "p" : ",p") + decimal(page.pageIndex) + ":" + decimal(page.boxes);
    if (!page.passed()) {
      failed += (failed.empty() ? "" : ",") + decimal(page.pageIndex);
    }
  }
  Diagnostics keys{{prefix, outcome.passed() ? "pass" : "fail"}, {prefix + "_boxes", boxes}};
  if (!failed.empty()) {
    keys[prefix + "_failed_pages"] = failed;
  }
  return keys;
}

}  // namespace velkano
