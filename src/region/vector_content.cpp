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

}  // namespace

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
    if (box.isInfinite() ? polygon.size() >= 3
                         : RegionGeometry::rectIntersectsPolygon(polygon, box)) {
      return true;
    }
  }
  return false;
}

void VectorContent::addPoints(const std::vector<const PDFToken*>& operands,
                              std::size_t count,
                              const AffineTransform& ctm) {
  if (operands.size() < 2 * count) {
    return;
  }
  std::size_t first = operands.size() - 2 * count;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<double> x = operands[first + 2 * i]->number();
    std::optional<double> y = operands[first + 2 * i + 1]->number();
    if (!x || !y) {
      continue;
    }
    Point p = ctm.apply({*x, *y});
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      path = path.unionWith(Rect{p.x, p.y, 0, 0});
    }
  }
}

std::optional<VectorContent::Kind> VectorContent::paint(bool fill,
                                                        bool stroke,
                                                        const AffineTransform& ctm,
                                                        const std::vector<PagePolygon>& polygons) {
  Rect painted = path;
  if (!painted.isNull() && stroke) {
    // A hairline (width 0) still paints one device pixel.
    double grow = std::max(graphics.lineWidth * stretch(ctm), 1.0);
    painted = painted.insetBy(-grow, -grow);
  }
  if (!painted.isNull() && !graphics.clip.isInfinite()) {
    painted = painted.intersection(graphics.clip);
  }
  if (clipPending) {
    graphics.clip = graphics.clip.isInfinite() ? path : graphics.clip.intersection(path);
  }
  path = Rect::null();
  clipPending = false;
  if (!(fill || stroke) || painted.isNull() || !touches(painted, polygons)) {
    return std::nullopt;
  }
  bool pattern = (fill && graphics.fillPattern) || (stroke && graphics.strokePattern);
  return pattern ? Kind::pattern : Kind::path;
}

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
    if (!stack.empty()) {
      graphics = stack.back();
      stack.pop_back();
    }
  } else if (op == "m" || op == "l") {
    addPoints(operands, 1, ctm);
  } else if (op == "c") {
    addPoints(operands, 3, ctm);
  } else if (op == "v" || op == "y") {
    addPoints(operands, 2, ctm);
  } else if (op == "re") {
    if (operands.size() >= 4) {
      std::optional<double> v[4];
      for (std::size_t i = 0; i < 4; ++i) {
        v[i] = operands[operands.size() - 4 + i]->number();
      }
      if (v[0] && v[1] && v[2] && v[3]) {
        Rect r = Rect{*v[0], *v[1], *v[2], *v[3]}.standardized().applying(ctm);
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
            std::isfinite(r.height)) {
          path = path.unionWith(r);
        }
      }
    }
  } else if (op == "W" || op == "W*") {
    clipPending = true;
  } else if (isOneOf(op, {"f", "F", "f*"})) {
    return paint(true, false, ctm, polygons);
  } else if (op == "S" || op == "s") {
    return paint(false, true, ctm, polygons);
  } else if (isOneOf(op, {"B", "B*", "b", "b*"})) {
    return paint(true, true, ctm, polygons);
  } else if (op == "n") {
    return paint(false, false, ctm, polygons);
  } else if (op == "sh") {
    // A shading fills the whole clip.
    return touches(graphics.clip, polygons) ? std::optional<Kind>(Kind::shading) : std::nullopt;
  } else if (op == "w") {
    if (std::optional<double> width = last ? last->number() : std::nullopt) {
      graphics.lineWidth = std::isfinite(*width) ? std::abs(*width) : 1;
    }
  } else if (op == "cs") {
    graphics.fillPattern = isPatternSpace(last, document, resources);
  } else if (op == "CS") {
    graphics.strokePattern = isPatternSpace(last, document, resources);
  } else if (op == "scn") {
    graphics.fillPattern = graphics.fillPattern || (last && last->kind == PDFToken::Kind::name);
  } else if (op == "SCN") {
    graphics.strokePattern = graphics.strokePattern || (last && last->kind == PDFToken::Kind::name);
  } else if (isOneOf(op, {"g", "rg", "k"})) {
    graphics.fillPattern = false;
  } else if (isOneOf(op, {"G", "RG", "K"})) {
    graphics.strokePattern = false;
  }
  return std::nullopt;
}

}  // namespace velkano
