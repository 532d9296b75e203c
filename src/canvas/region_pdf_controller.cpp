/*
 * Carries out zoom, page jumps and selection changes on the page view, and decides which
 * selections can serve as search terms. The search rules work on decoded Unicode scalars but cut
 * the original bytes, so the result is a piece of the selected text. Turning a selection into
 * regions clips each line to its page's crop box, normalises it and then clears the selection, so
 * a caller gets the regions once.
 */
#include "canvas/region_pdf_controller.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "canvas/page_mapping.h"
#include "model/region_geometry_guard.h"
#include "pdf/grapheme_clusters.h"
#include "pdf/utf8.h"

namespace velkano {

namespace {

// The scalars of UTF-8 text with their byte offsets.
struct Scalar {
  UChar32 value;
  std::size_t begin;
  std::size_t end;
};

// A byte that can't be decoded becomes U+FFFD with length 1, so the loop still advances and the
// offsets cover the whole text.
std::vector<Scalar> scalars(const std::string& text) {
  std::vector<Scalar> result;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<Utf8::Step> step = Utf8::next(text, i);
    const std::size_t length = step ? step->length : 1;
    result.push_back({step ? static_cast<UChar32>(step->scalar) : 0xFFFD, i, i + length});
    i += length;
  }
  return result;
}

bool isWhitespace(UChar32 c) {
  return u_isUWhiteSpace(c) || c == 0x85 || (c >= 0x0A && c <= 0x0D);
}

bool isLineBreak(UChar32 c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Covers Unicode's punctuation categories only; symbols such as "$" or "+" are kept.
bool isPunctuation(UChar32 c) {
  return u_ispunct(c) != 0;
}

// Only the ends are dropped. For " é " the kept scalar spans bytes 1 to 3, so the cut is substr(1,
// 2) and never splits a character.
std::string trimmed(const std::string& text, bool (*drop)(UChar32)) {
  const std::vector<Scalar> s = scalars(text);
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && drop(s[first].value)) {
    ++first;
  }
  while (last > first && drop(s[last - 1].value)) {
    --last;
  }
  if (first == last) {
    return {};
  }
  return text.substr(s[first].begin, s[last - 1].end - s[first].begin);
}

}  // namespace

std::optional<std::string> searchableSelectionText(const std::optional<TextSelection>& selection) {
  if (!selection || selection->pages().size() != 1 || selection->lines.size() != 1) {
    return std::nullopt;
  }
  std::string t = trimmed(selection->string(), isWhitespace);
  if (t.empty()) {
    return std::nullopt;
  }
  // Checked after the first trim, so a line break at either end is harmless and one inside the
  // text rejects it.
  for (const Scalar& s : scalars(t)) {
    if (isLineBreak(s.value)) {
      return std::nullopt;
    }
  }
  // Removing punctuation can expose whitespace, hence the second trim: "( term )," becomes " term
  // " and then "term".
  t = trimmed(trimmed(t, isPunctuation), isWhitespace);
  if (t.empty() || GraphemeClusters::count(t) > 40) {
    return std::nullopt;
  }
  return t;
}

void RegionPDFController::zoomIn() {
  if (pdfView) {
    // Each step is a factor of 1.2, capped at 8: from 7 the result would be 8.4, so 8 is set.
    pdfView->setScaleFactor(std::min(pdfView->scaleFactor() * 1.2, 8.0));
  }
}

void RegionPDFController::zoomOut() {
  if (pdfView) {
    // The floor of 0.1 keeps repeated steps from shrinking the scale towards zero.
    pdfView->setScaleFactor(std::max(pdfView->scaleFactor() / 1.2, 0.1));
  }
}

void RegionPDFController::zoomToFit() {
  if (pdfView) {
    pdfView->setAutoScales(true);
  }
}

void RegionPDFController::goToPage(std::int64_t index) {
  if (!pdfView || !pdfView->document() || index < 0 || index >= pdfView->document()->pageCount()) {
    return;
  }
  const PageGeometry& geometry = pdfView->document()->pages[static_cast<std::size_t>(index)];
  // The displayed top-left corner, wherever the rotation puts it in page space.
  pdfView->goTo(index, PageMapping::pageFromNormalized(geometry, {0, 0}));
}

std::vector<RegionSelection> RegionPDFController::selectionRegions() {
  std::vector<RegionSelection> regions;
  if (!pdfView || !pdfView->document() || !pdfView->currentSelection()) {
    return regions;
  }
  // Both are held locally, so the loop doesn't depend on the view's state, and the selection can
  // be cleared afterwards.
  const TextSelection selection = *pdfView->currentSelection();
  const std::shared_ptr<const ShownDocument> document = pdfView->document();
  const UUID group = UUID::random();
  for (const TextSelection::Line& line : selection.lines) {
    if (line.page < 0 || line.page >= document->pageCount()) {
      continue;
    }
    const PageGeometry& geometry = document->pages[static_cast<std::size_t>(line.page)];
    const Rect crop = geometry.crop.standardized();
    if (!RegionGeometryGuard::isFiniteRect(crop) || !(crop.width > 0) || !(crop.height > 0)) {
      continue;
    }
    const Rect bounds = line.bounds.intersection(crop);
    // Slivers are dropped: a line with only 0.4 units of its height inside the crop gives no
    // region.
    if (!RegionGeometryGuard::isFiniteRect(bounds) || !(bounds.width > 0.5) ||
        !(bounds.height > 0.5)) {
      continue;
    }
    // Normalised straight from page space (the view's mapping, also for pages not laid out).
    const Point a = PageMapping::normalizedFromPage(geometry, {bounds.minX(), bounds.maxY()});
    const Point b = PageMapping::normalizedFromPage(geometry, {bounds.maxX(), bounds.minY()});
    RegionSelection region = RegionSelection::rectangle(line.page, a, b, group, true, false);
    if (!region.isUnusable()) {
      regions.push_back(std::move(region));
    }
  }
  // Cleared even when every line was skipped; the early return above leaves the view untouched.
  pdfView->setCurrentSelection(std::nullopt);
  return regions;
}

std::optional<std::string> RegionPDFController::selectedSearchText() const {
  if (!pdfView) {
    return std::nullopt;
  }
  return searchableSelectionText(pdfView->currentSelection());
}

void RegionPDFController::clearSelection() {
  if (pdfView) {
    pdfView->setCurrentSelection(std::nullopt);
  }
}

void RegionPDFController::setEscapeHandler(std::function<void()> handler) {
  // The old monitor goes first, so two never coexist, and an empty handler simply removes it. The
  // new one is bound to the current page view; assigning pdfView later doesn't move it.
  escapeMonitor_.reset();
  if (handler && pdfView) {
    escapeMonitor_ = std::make_unique<EscapeMonitor>(
        pdfView, [] { return true; }, std::move(handler));
  }
}

}  // namespace velkano
