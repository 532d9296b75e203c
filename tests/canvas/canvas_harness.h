#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/region_pdf_view.h"
#include "canvas_fixture.h"

namespace velkano::testing {

// One canvas on screen (offscreen platform) over a fixture document, recording every
// callback. Scale 1, so one page point is one logical pixel.
struct CanvasHarness {
  TempDir dir;
  RegionPDFView spec;
  RegionPDFController controller;
  std::unique_ptr<RegionPDFContainerView> view;
  std::vector<RegionSelection> committed;
  std::vector<TermHit> hitsSelected;
  std::vector<std::pair<bool, bool>> availability;
  std::vector<std::string> searched;
  int redactions = 0;

  explicit CanvasHarness(const std::vector<CanvasPage>& pages, QSize size = {700, 900});

  PageView& pageView() const { return *view->pdfView; }
  RegionOverlayView& overlay() const { return *view->overlay; }
  // Pushes the view description into the canvas (as the working area does after a change).
  void update() { spec.update(*view); }
  void setBoxMode(RegionTool tool, bool snap);
  bool waitForPages() const;
  QPointF at(std::int64_t page, Point pagePoint) const {
    return viewPoint(pageView(), page, pagePoint);
  }
  // Selects the characters meeting the page-space rectangle, as a drag would.
  void selectText(std::int64_t page, const Rect& pageSpace);
};

}  // namespace velkano::testing
