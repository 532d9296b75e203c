// The marks of the Strict rasterizer, painted over a rendered page.

#include <vector>

#include "model/region_geometry.h"
#include "precision/page_overlay.h"
#include "raster/strict_redactor.h"

namespace velkano {

namespace {

constexpr double kWhite = 1.0;
constexpr double kOutlineGray = 0.5;
// Removed characters and term boxes are whitened a little beyond their boxes.
constexpr double kGrowth = 1.0;

// Page space to bitmap space: (x, y) -> ((x - media.minX) * s, (y - media.minY) * s).
struct BitmapMapping {
  double minX = 0;
  double minY = 0;
  double scale = 1;

  explicit BitmapMapping(const StrictRedactor::PageInput& page)
      : minX(page.geometry.media.standardized().minX()),
        minY(page.geometry.media.standardized().minY()),
        scale(page.scale) {}

  Point point(const Point& p) const { return {(p.x - minX) * scale, (p.y - minY) * scale}; }
  Rect rect(const Rect& r) const {
    const Rect s = r.standardized();
    return Rect{(s.x - minX) * scale, (s.y - minY) * scale, s.width * scale, s.height * scale};
  }
};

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
  if (!page.textBoxes.empty()) {
    for (const Rect& box : page.textBoxes) {
      paintMark(canvas, map, box, Mark::textBox, style, barTone);
    }
  } else {
    for (const Rect& box : page.findBoxes) {
      paintMark(canvas, map, box, Mark::findBox, style, barTone);
    }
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
