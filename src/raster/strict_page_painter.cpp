// The marks of the Strict rasterizer, painted over a rendered page.

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/region_geometry.h"
#include "pdf/pdfium_renderer.h"
#include "precision/page_overlay.h"
#include "raster/strict_redactor.h"

namespace velkano {

namespace {

constexpr double kWhite = 1.0;
constexpr double kOutlineGray = 0.5;
// Removed characters and term boxes are whitened a little beyond their boxes.
constexpr double kGrowth = 1.0;

// Page space to bitmap space: the render's own transform, or the same one made from the media
// box and the scale: (x, y) -> ((x - media.minX) * s, (y - media.minY) * s).
struct BitmapMapping {
  AffineTransform transform;

  explicit BitmapMapping(const StrictRedactor::PageInput& page)
      : transform(page.pageToCanvas
                      ? *page.pageToCanvas
                      : PDFiumRenderSpec{page.geometry.media, page.scale, {}}.pageToCanvas()) {}

  Point point(const Point& p) const { return transform.apply(p); }
  Rect rect(const Rect& r) const { return r.standardized().applying(transform); }
  Quad quad(const Quad& q) const { return q.applying(transform); }
  // One page point in pixels (the transform's larger axis scale).
  double pixelsPerPoint() const {
    return std::max(std::hypot(transform.a, transform.b), std::hypot(transform.c, transform.d));
  }
};

std::vector<Point> corners(const Quad& q) {
  return {q.p[0], q.p[1], q.p[2], q.p[3]};
}

// A parallelogram with both sides longer than `pixels`.
bool widerThan(const Quad& q, double pixels) {
  const double a = std::hypot(q.p[1].x - q.p[0].x, q.p[1].y - q.p[0].y);
  const double b = std::hypot(q.p[3].x - q.p[0].x, q.p[3].y - q.p[0].y);
  return a > pixels && b > pixels;
}

enum class Mark { textBox, findBox, lineBox };

// One rectangle (page space) painted as the style wants it for its kind of mark.
void paintMark(RgbaCanvas& canvas,
               const BitmapMapping& map,
               const Rect& box,
               Mark mark,
               TextRedactionStyle style,
               BarTone barTone) {
  switch (style) {
    case TextRedactionStyle::remove:
      if (mark == Mark::textBox) {
        canvas.fillRect(map.rect(box.insetBy(-kGrowth, -kGrowth)), kWhite);
      } else if (mark == Mark::findBox) {
        canvas.fillRect(map.rect(box), kWhite);
      }
      return;
    case TextRedactionStyle::blackBar:
      canvas.fillRect(map.rect(box), grayLevel(barTone));
      return;
    case TextRedactionStyle::outlinedBlank: {
      const Rect mapped = map.rect(box);
      canvas.fillRect(mapped, kWhite);
      canvas.strokeRect(mapped.insetBy(1, 1), kOutlineGray);
      return;
    }
  }
}

// One text quadrilateral (page space) painted as the style wants it: mapped to the bitmap,
// grown there by the margin (Remove: by 1 pt when that is more), then filled; an outline is a
// white box with a gray line one pixel inside its edge.
void paintQuad(RgbaCanvas& canvas,
               const BitmapMapping& map,
               const Quad& area,
               TextRedactionStyle style,
               BarTone barTone) {
  const Quad mapped = map.quad(area);
  if (!mapped.isFinite()) {
    return;
  }
  switch (style) {
    case TextRedactionStyle::remove: {
      const double grow =
          std::max(StrictRedactor::kMarkMarginPixels, kGrowth * map.pixelsPerPoint());
      canvas.fillPolygon(corners(mapped.outset(grow)), kWhite);
      return;
    }
    case TextRedactionStyle::blackBar:
      canvas.fillPolygon(corners(mapped.outset(StrictRedactor::kMarkMarginPixels)),
                         grayLevel(barTone));
      return;
    case TextRedactionStyle::outlinedBlank: {
      const Quad grown = mapped.outset(StrictRedactor::kMarkMarginPixels);
      canvas.fillPolygon(corners(grown), kWhite);
      if (widerThan(grown, 4)) {
        canvas.fillPolygon(corners(grown.outset(-1)), kOutlineGray);
        canvas.fillPolygon(corners(grown.outset(-2)), kWhite);
      }
      return;
    }
  }
}

// Paints one selection's polygon and the characters it touches white; appends those
// characters' boxes to `touched`.
void whitenSelection(RgbaCanvas& canvas,
                     const BitmapMapping& map,
                     const StrictRedactor::PageInput& page,
                     const RegionSelection& selection,
                     std::vector<Rect>& touched) {
  const std::vector<Point> polygon = page.geometry.pagePoints(selection);
  if (polygon.size() < 3) {
    return;
  }
  std::vector<Point> mapped;
  mapped.reserve(polygon.size());
  for (const Point& p : polygon) {
    mapped.push_back(map.point(p));
  }
  canvas.fillPolygon(mapped, kWhite);
  for (const PDFCharBox& box : page.charBoxes) {
    if (RegionGeometry::characterMeetsPolygon(polygon, box)) {
      touched.push_back(box.box);
      canvas.fillRect(map.rect(box.box.insetBy(-kGrowth, -kGrowth)), kWhite);
    }
  }
}

void markLines(RgbaCanvas& canvas,
               const BitmapMapping& map,
               const std::vector<Rect>& touched,
               TextRedactionStyle style,
               BarTone barTone) {
  if (style == TextRedactionStyle::remove || touched.empty()) {
    return;
  }
  for (const Rect& line : PageOverlay::mergeRects(touched, true)) {
    paintMark(canvas, map, line, Mark::lineBox, style, barTone);
  }
}

}  // namespace

void StrictRedactor::renderCombinedPage(RgbaCanvas& canvas,
                                        const PageInput& page,
                                        TextRedactionStyle style,
                                        BarTone barTone) {
  const BitmapMapping map(page);
  std::vector<Rect> touched;
  for (const RegionSelection& selection : page.selections) {
    whitenSelection(canvas, map, page, selection, touched);
  }
  if (!page.textBoxes.empty() || !page.textQuads.empty()) {
    for (const Rect& box : page.textBoxes) {
      paintMark(canvas, map, box, Mark::textBox, style, barTone);
    }
    for (const Quad& area : page.textQuads) {
      paintQuad(canvas, map, area, style, barTone);
    }
  } else {
    for (const Rect& box : page.findBoxes) {
      paintMark(canvas, map, box, Mark::findBox, style, barTone);
    }
  }
  for (const Quad& area : page.drawnAreas) {
    paintQuad(canvas, map, area, style, barTone);
  }
  markLines(canvas, map, touched, style, barTone);
}

void StrictRedactor::renderRegionPage(RgbaCanvas& canvas,
                                      const PageInput& page,
                                      TextRedactionStyle style,
                                      BarTone barTone) {
  const BitmapMapping map(page);
  for (const RegionSelection& selection : page.selections) {
    std::vector<Rect> touched;
    whitenSelection(canvas, map, page, selection, touched);
    markLines(canvas, map, touched, style, barTone);
  }
}

}  // namespace velkano
