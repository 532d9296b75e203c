/*
 * Paints regions and term boxes over a page view and turns mouse input into new regions. A
 * rectangle drag is held in view coordinates until release, while polygon vertices are normalized
 * to their page at each click and so follow scrolling and zooming. Both ways end in onCommit with
 * a RegionSelection in normalized coordinates; the overlay does not add it to its own list. Page
 * rectangles are asked from pdfView at each paint and hit test, so wheel and pinch events passed
 * down to it are followed by a repaint.
 */
#include "canvas/region_overlay_view.h"

#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "canvas/page_mapping.h"
#include "model/region_geometry_guard.h"

namespace velkano {

std::string_view title(RegionTool tool) {
  return tool == RegionTool::polygon ? "Polygon" : "Rect";
}

namespace {

const QColor kRed(255, 59, 48);
const QColor kGray(142, 142, 147);
const QColor kOrange(255, 149, 0);

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QPointF toQt(Point p) {
  return {p.x, p.y};
}

Point location(const QMouseEvent* event) {
  return {event->position().x(), event->position().y()};
}

// Finite and with an area. Callers use it to drop pages and boxes without a usable rectangle
// before mapping through them or drawing them.
bool positive(const Rect& r) {
  return RegionGeometryGuard::isFiniteRect(r) && r.width > 0 && r.height > 0;
}

// Area by the shoelace sum; the modulo joins the last vertex to the first, and the absolute value
// makes the winding direction irrelevant. (0,0), (1,0), (1,1) sums to 1 and gives 0.5. Points on
// one line give 0, and lobes of a self-crossing outline that wind in opposite directions cancel
// out.
double shoelace(const std::vector<Point>& p) {
  double sum = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return std::abs(sum) / 2;
}

bool isFinishKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Sutherland-Hodgman clipping: each pass cuts the outline by one edge and feeds the next. The
// result is empty when nothing is inside. A concave shape that the square cuts into several parts
// comes back as one outline, joined along the edge.
std::vector<Point> clipToUnitSquare(const std::vector<Point>& polygon) {
  std::vector<Point> out = polygon;
  // Each edge of the square: inside test and the crossing with a segment.
  for (int edge = 0; edge < 4 && !out.empty(); ++edge) {
    // Signed distance to the current edge, zero or more on the inner side, so points exactly on
    // the edge are kept.
    auto value = [edge](Point p) {
      switch (edge) {
        case 0:
          return p.x;  // x >= 0
        case 1:
          return 1 - p.x;  // x <= 1
        case 2:
          return p.y;
        default:
          return 1 - p.y;
      }
    };
    std::vector<Point> in = std::move(out);
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Point a = in[i];
      const Point b = in[(i + 1) % in.size()];
      const double va = value(a);
      const double vb = value(b);
      if (va >= 0) {
        out.push_back(a);
      }
      // The ends lie on different sides, so va - vb cannot be zero. From x = 0.5 to x = 1.5
      // against the right edge, va is 0.5 and vb is -0.5, so t is 0.5 and the added point has x =
      // 1.
      if ((va >= 0) != (vb >= 0)) {
        const double t = va / (va - vb);
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
      }
    }
  }
  return out;
}

RegionOverlayView::RegionOverlayView(QWidget* parent) : QWidget(parent) {
  // Mouse events pass through until setCanvasTool selects the box tool.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setFocusPolicy(Qt::ClickFocus);
  // Moves are needed with no button held, to draw the line from the last polygon vertex to the
  // pointer.
  setMouseTracking(true);
}

void RegionOverlayView::setCanvasTool(CanvasTool tool) {
  canvasTool_ = tool;
  // In text mode the page view below takes every mouse event.
  setAttribute(Qt::WA_TransparentForMouseEvents, tool != CanvasTool::box);
  update();
}

void RegionOverlayView::setTool(RegionTool tool) {
  tool_ = tool;
  update();
}

bool RegionOverlayView::event(QEvent* e) {
  // Pinching while the overlay takes the mouse zooms the page view below (same coordinates).
  if (e->type() == QEvent::NativeGesture && pdfView) {
    QApplication::sendEvent(pdfView->viewport(), e);
    update();
    return true;
  }
  // Accepting the override makes Qt deliver the key as an ordinary key press, so Return, Enter and
  // Escape reach keyPressEvent instead of triggering a shortcut elsewhere in the window.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape || isFinishKey(key->key())) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

// Qt reports a double click as press, release, double click. The first press has therefore already
// added its vertex, and the second click only finishes the polygon. With the rectangle tool a
// double click starts a drag just as a press does.
void RegionOverlayView::press(Point at, bool doubleClick) {
  if (!editable || !pdfView) {
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (tool_ == RegionTool::polygon) {
    const std::optional<std::int64_t> page = pdfView->pageForPoint(at, true);
    if (!page || !pdfView->document()) {
      return;
    }
    // The first vertex fixes the page. Later clicks that resolve to another page are ignored,
    // because a region belongs to one page. The nearest page is used, so a vertex may be clicked
    // beside it.
    if (polygonPoints_.empty()) {
      polygonPage_ = *page;
    }
    if (*page != polygonPage_) {
      return;
    }
    if (doubleClick && !polygonPoints_.empty()) {
      finishPolygon();
      return;
    }
    polygonPoints_.push_back(PageMapping::normalizedFromView(pdfView->pageRect(*page), at));
    currentPoint_ = at;
  } else {
    dragStart_ = at;
    dragCurrent_ = at;
  }
  update();
}

void RegionOverlayView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press(location(event), false);
  }
}

void RegionOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press(location(event), true);
  }
}

void RegionOverlayView::mouseMoveEvent(QMouseEvent* event) {
  if (!editable) {
    return;
  }
  const bool dragging = (event->buttons() & Qt::LeftButton) != 0;
  // A rectangle follows the pointer only while the left button is held, a started polygon also
  // without it. Other moves return without a repaint.
  if (dragging && tool_ == RegionTool::rectangle && dragStart_) {
    dragCurrent_ = location(event);
  } else if (!polygonPoints_.empty()) {
    currentPoint_ = location(event);
  } else {
    return;
  }
  update();
}

void RegionOverlayView::mouseReleaseEvent(QMouseEvent* event) {
  if (!editable || tool_ != RegionTool::rectangle || !dragStart_ || !pdfView) {
    return;
  }
  const Point start = *dragStart_;
  const Point end = location(event);
  // The drag ends here even if it turns out too small, so the dashed rectangle goes away in either
  // case.
  dragStart_.reset();
  dragCurrent_.reset();
  update();
  const Rect rect = Rect::fromEdges(std::min(start.x, end.x), std::min(start.y, end.y),
                                    std::max(start.x, end.x), std::max(start.y, end.y));
  // The minimum is given in page points and compared in view pixels: if it were 6, a drag at scale
  // 2 would need 12 px in both width and height.
  const double threshold = minimumSelectionPoints * std::max(0.01, pdfView->scaleFactor());
  if (RegionGeometryGuard::isFiniteRect(rect) && rect.width >= threshold &&
      rect.height >= threshold) {
    commitRectangle(rect, start);
  }
}

// The page comes from the point where the drag began, even if the rectangle reaches over another
// page. With snapToText on, the bounds of the text under the drag are offered to the guard beside
// the raw rectangle; when the guard returns nothing, nothing is committed.
void RegionOverlayView::commitRectangle(const Rect& rect, Point start) {
  if (!pdfView || !pdfView->document()) {
    return;
  }
  const std::optional<std::int64_t> page = pdfView->pageForPoint(start, true);
  if (!page || *page < 0) {
    return;
  }
  const Rect pageRect = pdfView->pageRect(*page);
  if (!positive(pageRect)) {
    return;
  }
  const double minimumSize = minimumSelectionPoints * std::max(0.01, pdfView->scaleFactor());
  const PageGeometry& geometry = pdfView->document()->pages[static_cast<std::size_t>(*page)];
  std::optional<Rect> snap;
  if (snapToText) {
    // A drag beside the page may not overlap it at all; snap then stays empty and only the raw
    // rectangle is passed on.
    const Rect clipped = rect.intersection(pageRect);
    if (positive(clipped)) {
      const Rect pageSpace = PageMapping::pageRectFromView(geometry, pageRect, clipped);
      if (std::optional<TextSelection> text = pdfView->selectionForRect(*page, pageSpace)) {
        // Text bounds are in page space, while the guard gets the drag, the page and the minimum
        // size in view pixels, so they are mapped back first.
        snap = PageMapping::viewRectFromPage(geometry, pageRect, text->boundsForPage(*page));
      }
    }
  }
  const std::optional<RegionGeometryGuard::ResolvedRegion> resolved =
      RegionGeometryGuard::resolve(rect, snap, pageRect, minimumSize);
  if (!resolved) {
    return;
  }
  const Rect& r = resolved->rect;
  const Point a = PageMapping::normalizedFromView(pageRect, {r.minX(), r.minY()});
  const Point b = PageMapping::normalizedFromView(pageRect, {r.maxX(), r.maxY()});
  RegionSelection selection =
      RegionSelection::rectangle(*page, a, b, std::nullopt, true, resolved->explicitFullPage);
  if (!selection.isUnusable() && onCommit) {
    onCommit({selection});
  }
}

// Drops repeated vertices, requires an area, clips to the page and commits what remains. The
// drawing is cleared at the end whatever the outcome, so finishing with too few vertices discards
// them.
void RegionOverlayView::finishPolygon() {
  if (editable && polygonPage_ && pdfView && pdfView->document() && *polygonPage_ >= 0 &&
      *polygonPage_ < pdfView->document()->pageCount()) {
    std::vector<Point> points;
    for (const Point& p : polygonPoints_) {
      // Clicks on the same spot would leave edges of no length. The tolerance is in normalized
      // units, a millionth of the page's side.
      if (points.empty() || std::hypot(p.x - points.back().x, p.y - points.back().y) >= 1e-6) {
        points.push_back(p);
      }
    }
    // The outline closes itself, so a last vertex placed on the first is redundant.
    if (points.size() >= 2 &&
        std::hypot(points.back().x - points.front().x, points.back().y - points.front().y) < 1e-6) {
      points.pop_back();
    }
    if (points.size() > 2 && shoelace(points) > 1e-9) {
      // Vertices clicked beside the page: the part of the drawn shape on the page, not each
      // vertex pulled onto the edge (which would cut drawn area away).
      points = clipToUnitSquare(points);
      // Tested again because clipping can leave nothing or a sliver, as with a shape drawn wholly
      // beside the page.
      if (points.size() > 2 && shoelace(points) > 1e-9) {
        RegionSelection selection(UUID::random(), *polygonPage_, RegionSelection::Shape::polygon,
                                  points, std::nullopt, true, false);
        if (!selection.isUnusable() && onCommit) {
          onCommit({selection});
        }
      }
    }
  }
  clearShape();
}

void RegionOverlayView::clearShape() {
  dragStart_.reset();
  dragCurrent_.reset();
  currentPoint_.reset();
  polygonPoints_.clear();
  polygonPage_.reset();
  update();
}

void RegionOverlayView::keyPressEvent(QKeyEvent* event) {
  // With no vertices collected, a finish key commits nothing and only clears a pending drag.
  if (isFinishKey(event->key())) {
    finishPolygon();
  } else if (event->key() == Qt::Key_Escape) {
    clearShape();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void RegionOverlayView::wheelEvent(QWheelEvent* event) {
  // Scrolling (and Ctrl+wheel zooming) while the overlay takes the mouse moves the page view.
  if (!pdfView) {
    event->ignore();
    return;
  }
  QApplication::sendEvent(pdfView->viewport(), event);
  event->accept();
  update();
}

// Returns the first match in the order of hits, so where boxes overlap the earlier entry wins,
// although later ones are painted over it.
std::optional<TermHit> RegionOverlayView::termHit(Point viewPoint) const {
  if (!pdfView || !pdfView->document()) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> page = pdfView->pageForPoint(viewPoint, true);
  if (!page) {
    return std::nullopt;
  }
  const PageGeometry& geometry = pdfView->document()->pages[static_cast<std::size_t>(*page)];
  const Point p = PageMapping::pageFromView(geometry, pdfView->pageRect(*page), viewPoint);
  // The nearest page was asked for, so the point may lie in the gap beside it; the crop test
  // rejects that. Point and boxes are both in page space from here on.
  if (!geometry.crop.standardized().contains(p)) {
    return std::nullopt;
  }
  for (const TermHit& hit : hits) {
    if (hit.pageIndex != *page) {
      continue;
    }
    for (const Rect& box : hit.boxes) {
      if (box.standardized().contains(p)) {
        return hit;
      }
    }
  }
  return std::nullopt;
}

// Relies on paintEvent having checked pdfView and its document, since both are used here untested.
void RegionOverlayView::drawTermHits(QPainter& painter) const {
  const std::shared_ptr<const ShownDocument>& document = pdfView->document();
  const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
  for (const TermHit& hit : hits) {
    if (hit.pageIndex < 0 || hit.pageIndex >= document->pageCount()) {
      continue;
    }
    const Rect pageRect = pdfView->pageRect(hit.pageIndex);
    if (!positive(pageRect) || !pageRect.intersects(bounds)) {
      continue;
    }
    const bool focused = focusedHitID && *focusedHitID == hit.id;
    // Focus takes precedence, so a hit that is both focused and selected is drawn in orange.
    const bool selected = !focused && selectedHitIDs.count(hit.id) > 0;
    const QColor label = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(focused ? 2.4 : selected ? 1.6 : 1.2);
    QBrush fill = Qt::NoBrush;
    if (focused) {
      pen.setColor(kOrange);
      fill = withAlpha(kOrange, 0.12);
    } else if (selected) {
      pen.setColor(label);
      fill = withAlpha(label, 0.06);
    } else {
      pen.setColor(withAlpha(label, 0.5));
      // Qt measures dashes in pen widths, so dividing gives 4 px on and 3 px off: 3.33 and 2.5 at
      // width 1.2.
      pen.setDashPattern({4 / pen.widthF(), 3 / pen.widthF()});
    }
    painter.setPen(pen);
    painter.setBrush(fill);
    const PageGeometry& geometry = document->pages[static_cast<std::size_t>(hit.pageIndex)];
    for (const Rect& box : hit.boxes) {
      const Rect view = PageMapping::viewRectFromPage(geometry, pageRect, box);
      if (!positive(view)) {
        continue;
      }
      // Pulls the outline inwards by half a pixel; a box with nothing left after that is skipped.
      const Rect inset = view.insetBy(0.5, 0.5);
      if (!inset.isNull()) {
        painter.drawRect(QRectF(inset.minX(), inset.minY(), inset.width, inset.height));
      }
    }
  }
}

// Paints from back to front: stored regions, term boxes, the dragged rectangle, the unfinished
// polygon. Switching showOverlays off hides the first two, while a shape being drawn still appears
// as long as editable is set.
void RegionOverlayView::paintEvent(QPaintEvent*) {
  if ((!editable && !showOverlays) || !pdfView || !pdfView->document()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const std::shared_ptr<const ShownDocument>& document = pdfView->document();
  if (showOverlays) {
    for (const RegionSelection& selection : selections) {
      if (selection.isUnusable() || selection.pageIndex < 0 ||
          selection.pageIndex >= document->pageCount()) {
        continue;
      }
      const Rect pageRect = pdfView->pageRect(selection.pageIndex);
      if (!positive(pageRect)) {
        continue;
      }
      QPainterPath path;
      for (std::size_t i = 0; i < selection.points.size(); ++i) {
        const QPointF p = toQt(PageMapping::viewFromNormalized(pageRect, selection.points[i]));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
      }
      path.closeSubpath();
      QPen pen;
      pen.setWidthF(1.2);
      // Included regions are red with a solid outline, the others a fainter gray with a dashed
      // one.
      if (selection.included) {
        painter.setBrush(withAlpha(kRed, 0.1));
        pen.setColor(withAlpha(kRed, 0.85));
      } else {
        painter.setBrush(withAlpha(kGray, 0.06));
        pen.setColor(withAlpha(kGray, 0.65));
        pen.setDashPattern({4 / 1.2, 3 / 1.2});
      }
      painter.setPen(pen);
      painter.drawPath(path);
    }
    drawTermHits(painter);
  }
  if (dragStart_ && dragCurrent_) {
    QPen pen(kOrange);
    pen.setWidthF(1.2);
    pen.setDashPattern({4 / 1.2, 3 / 1.2});
    painter.setPen(pen);
    painter.setBrush(withAlpha(kOrange, 0.14));
    // Normalizing lets a drag run up or to the left, where the raw width or height would be
    // negative.
    painter.drawRect(QRectF(toQt(*dragStart_), toQt(*dragCurrent_)).normalized());
  }
  if (!polygonPoints_.empty() && polygonPage_ && *polygonPage_ < document->pageCount()) {
    const Rect pageRect = pdfView->pageRect(*polygonPage_);
    QPainterPath path;
    std::vector<QPointF> vertices;
    for (const Point& n : polygonPoints_) {
      vertices.push_back(toQt(PageMapping::viewFromNormalized(pageRect, n)));
      vertices.size() == 1 ? path.moveTo(vertices.back()) : path.lineTo(vertices.back());
    }
    // The path stays open and ends at the pointer, previewing the next edge; the closing edge is
    // not drawn.
    if (currentPoint_ && editable) {
      path.lineTo(toQt(*currentPoint_));
    }
    QPen pen(kOrange);
    pen.setWidthF(1.4);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOrange);
    for (const QPointF& v : vertices) {
      painter.drawEllipse(v, 2.5, 2.5);
    }
  }
}

}  // namespace velkano
