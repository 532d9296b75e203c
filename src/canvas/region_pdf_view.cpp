/*
 * Pushes a declared set of values and callbacks into a live container widget. Building and
 * updating follow the same order: callbacks, overlay state, the controller's view pointer, and
 * last the document, which loads only when a URL is set.
 */
#include "canvas/region_pdf_view.h"

namespace velkano {

void RegionPDFView::copyCallbacks(RegionPDFContainerView& container) const {
  container.escapeEnabled = escapeEnabled;
  container.setOnCommit(onCommit);
  container.overlay->onSelectHit = onSelectHit;
  container.onPageChanged = onPageChanged;
  container.onSearchSelection = onSearchSelection;
  container.onRedactSelection = onRedactSelection;
  container.setOnSelectionAvailability(onSelectionAvailability);
}

RegionPDFContainerView* RegionPDFView::makeView(QWidget* parent) const {
  auto* container = new RegionPDFContainerView(parent);
  copyCallbacks(*container);
  applyOverlayState(*container);
  // The controller is optional. update() repeats this assignment, so the controller refers to the
  // view of the container handled last.
  if (controller != nullptr) {
    controller->pdfView = container->pdfView;
  }
  if (documentURL) {
    container->loadDocument(*documentURL);
  }
  return container;
}

void RegionPDFView::update(RegionPDFContainerView& container) const {
  copyCallbacks(container);
  applyOverlayState(container);
  if (controller != nullptr) {
    controller->pdfView = container.pdfView;
  }
  // None keeps the document on display.
  if (documentURL && (!container.loadedURL() || *container.loadedURL() != *documentURL)) {
    // Reached only when the wanted URL differs from the loaded one, so pushing new hits or
    // selections does not load the same document again.
    container.loadDocument(*documentURL);
  }
  container.overlay->update();
  container.updateSelectionBar();
}

void RegionPDFView::applyOverlayState(RegionPDFContainerView& container) const {
  RegionOverlayView& overlay = *container.overlay;
  overlay.selections = selections;
  overlay.hits = hits;
  overlay.selectedHitIDs = selectedHitIDs;
  overlay.focusedHitID = focusedHitID;
  overlay.setTool(tool);
  overlay.snapToText = snapToText;
  overlay.editable = editable;
  overlay.showOverlays = showOverlays;
  overlay.setCanvasTool(canvasTool);
  overlay.update();
}

}  // namespace velkano
