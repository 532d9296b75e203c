#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "canvas/escape_monitor.h"
#include "canvas/page_view.h"
#include "canvas/text_selection.h"
#include "model/region_selection.h"

namespace velkano {

// The selection as a search term: one line on one page, trimmed of whitespace and then of
// punctuation at both ends, without line breaks, 1 to 40 characters (grapheme clusters).
std::optional<std::string> searchableSelectionText(const std::optional<TextSelection>& selection);

// The working area's handle on the canvas's live page view: zoom, page jumps, and the text
// selection turned into regions or a search term. Without a page view every operation does
// nothing. Main thread only.
class RegionPDFController {
 public:
  QPointer<PageView> pdfView;

  void zoomIn();
  void zoomOut();
  void zoomToFit();
  // The page view's scale (1: one point per logical pixel); none without a page view.
  std::optional<double> scaleFactor() const {
    return pdfView ? std::optional<double>(pdfView->scaleFactor()) : std::nullopt;
  }
  // Shows the page's displayed top edge at the top of the view, at every rotation.
  void goToPage(std::int64_t index);
  // One rectangle per selected line and page, sharing one new group id; clears the selection.
  std::vector<RegionSelection> selectionRegions();
  std::optional<std::string> selectedSearchText() const;
  void clearSelection();
  // With a handler, Escape in the page view's window calls it and goes no further.
  void setEscapeHandler(std::function<void()> handler);
  bool hasEscapeHandler() const { return escapeMonitor_ != nullptr; }

 private:
  std::unique_ptr<EscapeMonitor> escapeMonitor_;
};

}  // namespace velkano
