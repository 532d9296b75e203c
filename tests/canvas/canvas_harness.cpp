/*
 * Sets up a canvas over a fixture document and records its callbacks for the tests. The document
 * and callbacks must be in place before the view is made from the description, and the constructor
 * returns only after waiting for the visible pages.
 */
#include "canvas_harness.h"

namespace velkano::testing {

CanvasHarness::CanvasHarness(const std::vector<CanvasPage>& pages, QSize size) {
  spec.documentURL = writeCanvasDocument(dir, "doc.pdf", pages);
  spec.controller = &controller;
  // The callbacks capture this, so the harness must stay at its address.
  spec.onCommit = [this](std::vector<RegionSelection> list) {
    committed.insert(committed.end(), list.begin(), list.end());
  };
  spec.onSelectHit = [this](const TermHit& hit) { hitsSelected.push_back(hit); };
  spec.onSearchSelection = [this](const std::string& text) { searched.push_back(text); };
  spec.onRedactSelection = [this] { ++redactions; };
  spec.onSelectionAvailability = [this](bool s, bool r) { availability.emplace_back(s, r); };
  view.reset(spec.makeView());
  view->resize(size);
  view->show();
  // Set before the wait, so that the pages waited for are those at scale 1.
  pageView().setScaleFactor(1);
  waitForPages();
  processEvents();
}

void CanvasHarness::setBoxMode(RegionTool tool, bool snap) {
  spec.canvasTool = CanvasTool::box;
  spec.tool = tool;
  spec.snapToText = snap;
  update();
}

bool CanvasHarness::waitForPages() const {
  return waitUntil([this] { return pageView().visiblePagesReady(); });
}

void CanvasHarness::selectText(std::int64_t page, const Rect& pageSpace) {
  pageView().setCurrentSelection(pageView().selectionForRect(page, pageSpace));
}

}  // namespace velkano::testing
