#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "analysis/term_scanner.h"
#include "canvas/page_view.h"
#include "model/region_selection.h"
#include "state/canvas_tool.h"
#include "state/region_tool.h"

namespace velkano {

// "Rect", "Polygon": the shape picker's labels.
std::string_view title(RegionTool tool);

// The transparent layer over the page view's viewport (same coordinates). It draws the
// regions, the hit boxes and the shape being drawn, and turns box-mode input into new
// regions handed to onCommit; it stores none itself. In text mode it lets every mouse event
// through to the page view.
class RegionOverlayView : public QWidget {
  Q_OBJECT

 public:
  explicit RegionOverlayView(QWidget* parent = nullptr);

  QPointer<PageView> pdfView;
  std::vector<RegionSelection> selections;
  std::vector<TermHit> hits;
  std::unordered_set<UUID> selectedHitIDs;
  std::optional<UUID> focusedHitID;
  bool snapToText = true;
  bool editable = true;
  bool showOverlays = true;
  std::function<void(std::vector<RegionSelection>)> onCommit;
  std::function<void(const TermHit&)> onSelectHit;
  double minimumSelectionPoints = 4.0;

  CanvasTool canvasTool() const { return canvasTool_; }
  void setCanvasTool(CanvasTool tool);
  RegionTool tool() const { return tool_; }
  void setTool(RegionTool tool);

  // The shape in progress.
  const std::optional<Point>& dragStart() const { return dragStart_; }
  const std::vector<Point>& polygonPoints() const { return polygonPoints_; }
  std::optional<std::int64_t> polygonPage() const { return polygonPage_; }

  void commitRectangle(const Rect& rect, Point start);
  void finishPolygon();
  std::optional<TermHit> termHit(Point viewPoint) const;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press(Point location, bool doubleClick);
  void clearShape();
  void drawTermHits(QPainter& painter) const;

  CanvasTool canvasTool_ = CanvasTool::text;
  RegionTool tool_ = RegionTool::rectangle;
  std::optional<Point> dragStart_;
  std::optional<Point> dragCurrent_;
  std::vector<Point> polygonPoints_;  // normalised
  std::optional<std::int64_t> polygonPage_;
  std::optional<Point> currentPoint_;
};

// The polygon's part inside the unit square (Sutherland-Hodgman), vertices in order.
std::vector<Point> clipToUnitSquare(const std::vector<Point>& polygon);

}  // namespace velkano
