/*
 * Reads a page's boxes and rotation from a PDF, replacing unusable values with defaults, and turns
 * selection points given as fractions of the displayed page into page coordinates. The rotation is
 * reduced to a quarter turn on construction, and the point mapping relies on that to choose its
 * formula.
 */
#include "model/page_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace velkano {

namespace {

// 8.5 by 11 inches at 72 units per inch.
const Rect kLetter{0, 0, 612, 792};

// [x0 y0 x1 y1] (further items ignored) as a standardised rectangle.
std::optional<Rect> boxRect(ObjectHandle page, const QPDFDocument& doc, std::string_view key) {
  OptHandle box = doc.getInherited(page, key);
  if (!box || !doc.isArray(*box) || doc.arrayCount(*box) < 4) {
    return std::nullopt;
  }
  double v[4];
  for (int i = 0; i < 4; ++i) {
    OptHandle item = doc.arrayItem(*box, i);
    std::optional<double> number = item ? doc.number(*item) : std::nullopt;
    if (!number) {
      return std::nullopt;
    }
    v[i] = *number;
  }
  // The corners may come in either order: [612 792 0 0] gives origin 0, 0 and size 612 by 792.
  return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]),
              std::abs(v[3] - v[1])};
}

std::int64_t readRotation(ObjectHandle page, const QPDFDocument& doc) {
  OptHandle value = doc.getInherited(page, "/Rotate");
  std::optional<double> number = value ? doc.number(*value) : std::nullopt;
  if (!number || !std::isfinite(*number)) {
    return 0;
  }
  // Rounding comes before the quarter-turn test, so 89.6 counts as 90 instead of falling back to
  // 0.
  double rounded = std::round(*number);  // halves away from zero
  // Outside [-2^63, 2^63) the integer conversion is undefined; such a value means nothing.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    return 0;
  }
  return PageGeometry::normalizedRotation(static_cast<std::int64_t>(rounded));
}

}  // namespace

PageGeometry::PageGeometry(Rect media_, Rect crop_, std::int64_t rotate_)
    : media(media_), crop(crop_), rotate(normalizedRotation(rotate_)) {}

std::int64_t PageGeometry::normalizedRotation(std::int64_t degrees) {
  // The remainder keeps the sign of `degrees`, hence the correction: -90 becomes 270, while 450
  // becomes 90 and 45 ends as 0.
  std::int64_t r = degrees % 360;
  if (r < 0) {
    r += 360;
  }
  return (r == 0 || r == 90 || r == 180 || r == 270) ? r : 0;
}

PageGeometry PageGeometry::read(ObjectHandle page, const QPDFDocument& document) {
  Rect media = boxRect(page, document, "/MediaBox").value_or(kLetter);
  std::optional<Rect> crop = boxRect(page, document, "/CropBox");
  // Written as !(x > 0) so that a NaN size is rejected along with zero.
  if (!crop || !(crop->width > 0) || !(crop->height > 0)) {
    crop = media;
  }
  return PageGeometry(media, *crop, readRotation(page, document));
}

std::vector<Point> PageGeometry::pagePoints(const RegionSelection& selection) const {
  Rect box = crop.standardized();
  double minX = box.minX();
  double minY = box.minY();
  double maxY = box.maxY();
  double w = box.width;
  double h = box.height;
  // A quarter turn swaps the sides: a 612 by 792 crop box at 90 is shown 792 wide and 612 high.
  bool turned = rotate == 90 || rotate == 270;
  double shownWidth = turned ? h : w;
  double shownHeight = turned ? w : h;

  std::vector<Point> result;
  result.reserve(selection.points.size());
  for (const Point& p : selection.points) {
    double x = p.x * shownWidth;
    double y = p.y * shownHeight;
    // Each case undoes the clockwise turn and the downward y axis. With that box at origin 0, 0
    // and rotation 90, the displayed top left (0, 0) maps to (0, 0) and the top right (1, 0) to
    // (0, 792).
    switch (rotate) {
      case 90:
        result.push_back({minX + y, minY + x});
        break;
      case 180:
        result.push_back({minX + w - x, minY + y});
        break;
      case 270:
        result.push_back({minX + w - y, minY + h - x});
        break;
      default:
        result.push_back({minX + x, maxY - y});
        break;
    }
  }
  return result;
}

}  // namespace velkano
