/*
 * Tracks the current path, clip and colour state of a content stream, and reports painting that
 * touches a region. handle takes the operators in stream order: construction operators extend a
 * page-space box and, while the path stays simple, an exact list of points. Each painting operator
 * goes through paint, which judges the path, applies a pending clip and then resets the path. The
 * box decides whether a region is touched; the exact points serve only to prove that a plain fill
 * covers a region whole. Where exactness is lost, that proof fails and the painting is reported.
 */
#include "region/vector_content.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/region_geometry.h"

namespace velkano {

namespace {

bool isOneOf(std::string_view op, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), op) != names.end();
}

// The largest factor by which `ctm` stretches a length.
double stretch(const AffineTransform& ctm) {
  return std::sqrt(std::max(ctm.a * ctm.a + ctm.b * ctm.b, ctm.c * ctm.c + ctm.d * ctm.d));
}

// Positive when b lies to the left of the line from o to a. Its size is the distance of b from
// that line times the length of the edge from o to a.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Turns within this share of a right angle (sine) count as straight; a point this far (in
// points) outside an edge still counts as on it.
constexpr double kStraight = 1e-9;
constexpr double kOnEdge = 1e-6;

}  // namespace

// In p12/vector:path the digits end at index 3 and the rest is compared whole; p/vector:path fails
// because no digit follows the p.
bool VectorContent::isEntry(std::string_view entry) {
  if (entry.size() < 2 || entry[0] != 'p') {
    return false;
  }
  std::size_t i = 1;
  while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') {
    ++i;
  }
  if (i == 1) {
    return false;
  }
  const std::string_view rest = entry.substr(i);
  // These endings repeat the words that reason returns, so a new kind has to be added in both
  // places.
  return rest == "/vector:path" || rest == "/vector:shading" || rest == "/vector:pattern";
}

// Works in three steps: drop repeated points, turn the order counter-clockwise by the sign of the
// area, then check the turn at each corner. The later steps rely on the earlier ones.
std::optional<VectorContent::Polygon> VectorContent::convexPolygon(const Polygon& points) {
  Polygon p;
  for (const Point& point : points) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      return std::nullopt;
    }
    // A repeated neighbour would make an edge of length 0, which has no direction and would fail
    // the turn check below.
    if (p.empty() || !(point == p.back())) {
      p.push_back(point);
    }
  }
  // A path that returns to its starting point carries that corner twice, while the loops below
  // close the polygon themselves.
  while (p.size() > 1 && p.front() == p.back()) {
    p.pop_back();
  }
  if (p.size() < 3) {
    return std::nullopt;
  }
  // Sums twice the signed area: the corners (0,0), (1,0), (1,1), (0,1) give 2, and the same
  // corners in reverse order give -2. Points on one line normally give 0 and are refused.
  double area = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (!std::isfinite(area) || area == 0) {
    return std::nullopt;
  }
  // After this, left is the one permitted direction of turn, so clockwise input is accepted too.
  if (area < 0) {
    std::reverse(p.begin(), p.end());
  }
  // Every turn to the left (or straight on), and all of them together once around: the
  // corners of a convex polygon, each edge once. A turn back on itself or to the right, or
  // a second time around, is anything but.
  double turning = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    const Point& c = p[(i + 2) % p.size()];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    // Both values still carry the product of the two edge lengths, so the tolerances are
    // multiplied by that product instead of dividing here.
    const double sine = ux * vy - uy * vx;
    const double cosine = ux * vx + uy * vy;
    const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (!(lengths > 0) || sine < -kStraight * lengths ||
        (sine <= kStraight * lengths && cosine < 0)) {
      return std::nullopt;
    }
    // A square adds a quarter turn four times and reaches 2 pi. A five-pointed star drawn in one
    // stroke also turns left at every corner, but adds up to 4 pi and is refused below. The clamp
    // keeps a tiny right turn within the tolerance from giving a negative angle.
    turning += std::atan2(std::max(sine, 0.0), cosine);
  }
  constexpr double kFullTurn = 6.283185307179586;
  if (std::abs(turning - kFullTurn) > 1e-6) {
    return std::nullopt;
  }
  return p;
}

// Testing the corners is enough: when they all lie in a convex area, so do the edges and the
// inside between them.
bool VectorContent::contains(const Polygon& convex, const PagePolygon& polygon) {
  if (convex.size() < 3 || polygon.empty()) {
    return false;
  }
  for (const Point& point : polygon) {
    for (std::size_t i = 0; i < convex.size(); ++i) {
      const Point& a = convex[i];
      const Point& b = convex[(i + 1) % convex.size()];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      // Dividing the cross product by the length would give the distance from the edge;
      // multiplying the tolerance instead avoids a division by 0. The negated comparison makes a
      // NaN count as outside.
      if (!(cross(a, b, point) >= -kOnEdge * length)) {
        return false;
      }
    }
  }
  return true;
}

void VectorContent::clipToFormBox(const std::optional<Rect>& box, const AffineTransform& toPage) {
  if (!box || box->isNull()) {
    graphics.clipExact = false;
    return;
  }
  const Rect r = box->standardized();
  Rect onPage = r.applying(toPage);
  if (std::isfinite(onPage.x) && std::isfinite(onPage.y) && std::isfinite(onPage.width) &&
      std::isfinite(onPage.height)) {
    // The box and the exact polygon are kept side by side. If the mapped box is not finite, the
    // box clip stays as it was, and the corners passed to addClip below fail as a polygon, which
    // ends exactness.
    graphics.clip = graphics.clip.isInfinite() ? onPage : graphics.clip.intersection(onPage);
  }
  // The corners are mapped one by one, so a rotated form box stays a tilted rectangle here, while
  // onPage is only its upright bounds.
  addClip(convexPolygon({toPage.apply({r.minX(), r.minY()}), toPage.apply({r.maxX(), r.minY()}),
                         toPage.apply({r.maxX(), r.maxY()}), toPage.apply({r.minX(), r.maxY()})}));
}

// Once exactness is lost, later clips are not recorded, and only a Q that brings back an exact
// state resumes it. The list can be emptied then because coversWhole checks clipExact before it
// reads it.
void VectorContent::addClip(const std::optional<Polygon>& polygon) {
  if (!graphics.clipExact) {
    return;
  }
  if (!polygon || graphics.clipPolygons.size() >= maxClipPolygons) {
    graphics.clipExact = false;
    graphics.clipPolygons.clear();
    return;
  }
  graphics.clipPolygons.push_back(*polygon);
}

void VectorContent::addSubpathPoint(const Point& point, bool startsSubpath) {
  if (!pathPolygonal) {
    return;
  }
  // The point after the 256th gives up the exact shape only; the box in path is extended by the
  // callers regardless.
  if (pathPoints >= maxPathPoints) {
    pathPolygonal = false;
    subpaths.clear();
    return;
  }
  if (!startsSubpath && !subpathOpen) {
    // A segment with no open sub-path (none begun, or just closed): followed no further.
    pathPolygonal = false;
    subpaths.clear();
    return;
  }
  // A second m before painting opens a second entry, and paint then no longer takes the path for a
  // single polygon.
  if (startsSubpath) {
    subpaths.emplace_back();
  }
  subpaths.back().push_back(point);
  ++pathPoints;
  subpathOpen = true;
}

// Maps each corner separately, so that under a rotating or skewing ctm the recorded shape is the
// true quadrilateral and not its bounding box.
void VectorContent::addRectangle(const Rect& rect, const AffineTransform& ctm) {
  const Point corners[4] = {{rect.minX(), rect.minY()},
                            {rect.maxX(), rect.minY()},
                            {rect.maxX(), rect.maxY()},
                            {rect.minX(), rect.maxY()}};
  for (std::size_t i = 0; i < 4; ++i) {
    addSubpathPoint(ctm.apply(corners[i]), i == 0);
  }
  subpathOpen = false;  // re closes its sub-path
}

std::string_view VectorContent::reason(Kind kind) {
  switch (kind) {
    case Kind::shading:
      return "shading";
    case Kind::pattern:
      return "pattern";
    case Kind::path:
      break;
  }
  return "path";
}

bool VectorContent::touches(const Rect& box, const std::vector<PagePolygon>& polygons) {
  if (box.isNull()) {
    return false;
  }
  for (const PagePolygon& polygon : polygons) {
    // An infinite box reaches everything, so all that is left to ask is whether the polygon has
    // the three points needed to enclose an area.
    if (box.isInfinite() ? polygon.size() >= 3
                         : RegionGeometry::rectIntersectsPolygon(polygon, box)) {
      return true;
    }
  }
  return false;
}

// Reads the last 2 * count operands as x, y pairs. A bad pair ends the exact shape, but the loop
// goes on so that the good pairs still extend the box.
void VectorContent::addPoints(const std::vector<const PDFToken*>& operands,
                              std::size_t count,
                              const AffineTransform& ctm,
                              bool startsSubpath) {
  if (operands.size() < 2 * count) {
    pathPolygonal = false;
    return;
  }
  // With eight operands and three points, reading starts at index 2 and the two leading extras are
  // ignored.
  std::size_t first = operands.size() - 2 * count;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<double> x = operands[first + 2 * i]->number();
    std::optional<double> y = operands[first + 2 * i + 1]->number();
    if (!x || !y) {
      pathPolygonal = false;
      continue;
    }
    Point p = ctm.apply({*x, *y});
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      path = path.unionWith(Rect{p.x, p.y, 0, 0});
      addSubpathPoint(p, startsSubpath && i == 0);
    } else {
      pathPolygonal = false;
    }
  }
}

// The fill shows only where the path and all clips overlap, so the polygon must lie inside the
// path and inside each clip. An exact but empty clip list restricts nothing.
bool VectorContent::coversWhole(const std::optional<Polygon>& area,
                                const PagePolygon& polygon) const {
  if (!area || !contains(*area, polygon) || !graphics.clipExact) {
    return false;
  }
  return std::all_of(graphics.clipPolygons.begin(), graphics.clipPolygons.end(),
                     [&](const Polygon& clip) { return contains(clip, polygon); });
}

// Ends the current path for every painting operator, n included. The order matters: judge the
// painting under the old clip, apply a pending W, then clear the path state.
std::optional<VectorContent::Kind> VectorContent::paint(bool fill,
                                                        bool stroke,
                                                        const AffineTransform& ctm,
                                                        const std::vector<PagePolygon>& polygons) {
  Rect painted = path;
  if (!painted.isNull() && stroke) {
    // A hairline (width 0) still paints one device pixel.
    double grow = std::max(graphics.lineWidth * stretch(ctm), 1.0);
    // With a width of 3 and a ctm that doubles lengths, the box grows by 6, while a straight edge
    // of the stroke reaches 3 beyond the path.
    painted = painted.insetBy(-grow, -grow);
  }
  if (!painted.isNull() && !graphics.clip.isInfinite()) {
    painted = painted.intersection(graphics.clip);
  }
  // The path as one convex polygon, when it is that and nothing else.
  std::optional<Polygon> shape;
  if (pathPolygonal && subpaths.size() == 1) {
    shape = convexPolygon(subpaths.front());
  }
  bool counts = false;
  if ((fill || stroke) && !painted.isNull()) {
    // A plain-colour fill shows only its colour inside a region it covers whole.
    const bool plain = fill && !stroke && !graphics.fillPattern && !graphics.softMask;
    // Each region is judged by itself: a background that covers one region whole but cuts through
    // another still counts because of the second.
    counts = std::any_of(polygons.begin(), polygons.end(), [&](const PagePolygon& polygon) {
      return touches(painted, {polygon}) && !(plain && coversWhole(shape, polygon));
    });
  }
  // The clip takes effect after the painting.
  if (clipPending) {
    graphics.clip = graphics.clip.isInfinite() ? path : graphics.clip.intersection(path);
    // The shape is empty for anything but one convex polygon, and passing that on is what marks
    // the clip as no longer exact.
    addClip(shape);
  }
  // The reset comes before the return for uncounted painting, as otherwise the next path would
  // inherit these points and the pending clip.
  path = Rect::null();
  clipPending = false;
  subpaths.clear();
  pathPoints = 0;
  pathPolygonal = true;
  subpathOpen = false;
  if (!counts) {
    return std::nullopt;
  }
  // A pattern colour matters only for the part that is painted: S with a pattern fill colour set
  // but a plain stroke colour is reported as a path.
  bool pattern = (fill && graphics.fillPattern) || (stroke && graphics.strokePattern);
  return pattern ? Kind::pattern : Kind::path;
}

// A resource name can stand for an array such as [/Pattern /DeviceRGB], whose first item names the
// family, or for a plain name. A name that cannot be resolved is not taken for a pattern space.
bool VectorContent::isPatternSpace(const PDFToken* name,
                                   const QPDFDocument& document,
                                   OptHandle resources) const {
  if (name == nullptr || name->kind != PDFToken::Kind::name) {
    return false;
  }
  std::optional<std::string> key = name->lookupKey();
  if (!key) {
    return false;
  }
  if (*key == "/Pattern") {
    return true;
  }
  OptHandle spaces = resources ? document.get(*resources, "/ColorSpace") : std::nullopt;
  OptHandle space =
      spaces && document.isDictionary(*spaces) ? document.get(*spaces, *key) : std::nullopt;
  if (!space) {
    return false;
  }
  if (document.isArray(*space)) {
    OptHandle family = document.arrayItem(*space, 0);
    return family && document.name(*family) == std::optional<std::string>("/Pattern");
  }
  return document.name(*space) == std::optional<std::string>("/Pattern");
}

bool VectorContent::softMaskAfter(const PDFToken* name,
                                  const QPDFDocument& document,
                                  OptHandle resources) const {
  std::optional<std::string> key =
      name != nullptr && name->kind == PDFToken::Kind::name ? name->lookupKey() : std::nullopt;
  OptHandle states = resources ? document.get(*resources, "/ExtGState") : std::nullopt;
  OptHandle state =
      key && states && document.isDictionary(*states) ? document.get(*states, *key) : std::nullopt;
  if (!state || !document.isDictionary(*state)) {
    return true;
  }
  OptHandle mask = document.get(*state, "/SMask");
  if (!mask) {
    return graphics.softMask;
  }
  // Anything but the name /None counts as a mask, and a fill under a mask is not let through as
  // plain.
  return document.name(*mask) != std::optional<std::string>("/None");
}

// Operators that build a path or change state fall through to the empty answer at the end; only
// painting operators can report something. Operands are read from the back, so surplus leading
// ones do no harm.
std::optional<VectorContent::Kind> VectorContent::handle(
    std::string_view op,
    const std::vector<const PDFToken*>& operands,
    const AffineTransform& ctm,
    const QPDFDocument& document,
    OptHandle resources,
    const std::vector<PagePolygon>& polygons) {
  const PDFToken* last = operands.empty() ? nullptr : operands.back();
  if (op == "q") {
    stack.push_back(graphics);
  } else if (op == "Q") {
    // A Q without a matching q is ignored. The path under construction is not part of the saved
    // state and carries on unchanged.
    if (!stack.empty()) {
      graphics = stack.back();
      stack.pop_back();
    }
  } else if (op == "m" || op == "l") {
    addPoints(operands, 1, ctm, op == "m");
  } else if (op == "c") {
    addPoints(operands, 3, ctm, false);
    pathPolygonal = false;  // the curve itself is not followed
  } else if (op == "v" || op == "y") {
    addPoints(operands, 2, ctm, false);
    pathPolygonal = false;
  } else if (op == "h") {
    // Closing adds no point, since convexPolygon joins the last corner to the first. A following l
    // without a new m ends the exact shape.
    subpathOpen = false;
  } else if (op == "re") {
    if (operands.size() >= 4) {
      std::optional<double> v[4];
      for (std::size_t i = 0; i < 4; ++i) {
        v[i] = operands[operands.size() - 4 + i]->number();
      }
      if (v[0] && v[1] && v[2] && v[3]) {
        // A negative width or height is turned around first: 10 10 -5 -5 becomes the square from 5
        // to 10 on both axes, which keeps the corner order in addRectangle regular.
        const Rect own = Rect{*v[0], *v[1], *v[2], *v[3]}.standardized();
        Rect r = own.applying(ctm);
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
            std::isfinite(r.height)) {
          path = path.unionWith(r);
          addRectangle(own, ctm);
        } else {
          pathPolygonal = false;
        }
      } else {
        pathPolygonal = false;
      }
    } else {
      pathPolygonal = false;
    }
  } else if (op == "W" || op == "W*") {
    // The clip is only noted here, because the operator that ends this path must still paint under
    // the old one.
    clipPending = true;
  } else if (isOneOf(op, {"f", "F", "f*"})) {
    return paint(true, false, ctm, polygons);
  } else if (op == "S" || op == "s") {
    // The closing edge that s adds runs between points already in the box, so both operators can
    // be treated alike.
    return paint(false, true, ctm, polygons);
  } else if (isOneOf(op, {"B", "B*", "b", "b*"})) {
    return paint(true, true, ctm, polygons);
  } else if (op == "n") {
    // Paints nothing, but has to pass through paint so that a pending clip is applied and the path
    // is cleared.
    return paint(false, false, ctm, polygons);
  } else if (op == "sh") {
    // A shading fills the whole clip.
    return touches(graphics.clip, polygons) ? std::optional<Kind>(Kind::shading) : std::nullopt;
  } else if (op == "gs") {
    graphics.softMask = softMaskAfter(last, document, resources);
  } else if (op == "Tr") {
    // Render modes 4 to 7 add the glyph outlines to the clip: not followed.
    std::optional<double> mode = last ? last->number() : std::nullopt;
    // Mode 3 leaves the clip exact and mode 7 does not. The condition is written as a negated
    // range so that a NaN also ends exactness.
    if (mode && !(*mode >= 0 && *mode < 4)) {
      graphics.clipExact = false;
      graphics.clipPolygons.clear();
    }
  } else if (op == "w") {
    if (std::optional<double> width = last ? last->number() : std::nullopt) {
      graphics.lineWidth = std::isfinite(*width) ? std::abs(*width) : 1;
    }
  } else if (op == "cs") {
    graphics.fillPattern = isPatternSpace(last, document, resources);
  } else if (op == "CS") {
    graphics.strokePattern = isPatternSpace(last, document, resources);
  } else if (op == "scn") {
    // A trailing name, as in /P1 scn, selects a pattern even when the colour space was not
    // recognised as one. Without a name the flag keeps its value; it takes cs, g, rg or k, or a Q,
    // to clear it.
    graphics.fillPattern = graphics.fillPattern || (last && last->kind == PDFToken::Kind::name);
  } else if (op == "SCN") {
    graphics.strokePattern = graphics.strokePattern || (last && last->kind == PDFToken::Kind::name);
  } else if (isOneOf(op, {"g", "rg", "k"})) {
    // These operators switch to a device colour space together with the colour, so an earlier
    // pattern no longer applies.
    graphics.fillPattern = false;
  } else if (isOneOf(op, {"G", "RG", "K"})) {
    graphics.strokePattern = false;
  }
  return std::nullopt;
}

}  // namespace velkano
