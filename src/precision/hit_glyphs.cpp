/*
 * Turns the character runs matched for each search term into the areas a mark has to cover. Each
 * run is stripped of characters that draw nothing, and the remaining ink areas are gathered into
 * text lines by direction and by distance across the baseline. Each line then becomes one
 * rectangle turned to the text's own angle. A line's axes and height come from its first glyph and
 * stay fixed, so the order of the glyphs matters to the grouping.
 */
#include "precision/hit_glyphs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/text_search.h"
#include "precision/page_overlay.h"

namespace velkano {

namespace {

constexpr double kMinimumExtent = 0.05;
// cos(10 degrees): baselines closer in direction than this run the same way.
constexpr double kSameDirection = 0.984807753;

// Empty text counts as blank, since the loop finds nothing to object to.
bool isBlank(std::string_view text) {
  for (char16_t unit : utf8ToUtf16(text)) {
    if (!u_isUWhiteSpace(static_cast<UChar32>(unit))) {
      return false;
    }
  }
  return true;
}

Point minus(const Point& a, const Point& b) {
  return {a.x - b.x, a.y - b.y};
}

double dot(const Point& a, const Point& b) {
  return a.x * b.x + a.y * b.y;
}

double length(const Point& v) {
  return std::hypot(v.x, v.y);
}

// The unit direction of a glyph area's baseline (its first edge), or of its top edge when the
// first is a point; along x when both are.
Point directionOf(const Quad& q) {
  Point u = minus(q.p[1], q.p[0]);
  if (length(u) <= 1e-9) {
    u = minus(q.p[2], q.p[3]);
  }
  const double l = length(u);
  // Written as a negated comparison so that a NaN length also falls back to the x axis instead of
  // being divided by.
  if (!(l > 1e-9) || !std::isfinite(l)) {
    return {1, 0};
  }
  return {u.x / l, u.y / l};
}

Point centreOf(const Quad& q) {
  return {(q.p[0].x + q.p[1].x + q.p[2].x + q.p[3].x) / 4,
          (q.p[0].y + q.p[1].y + q.p[2].y + q.p[3].y) / 4};
}

// The extent of the area's corners along a unit vector.
std::pair<double, double> extentAlong(const Quad& q, const Point& axis) {
  double low = dot(q.p[0], axis);
  double high = low;
  for (const Point& p : q.p) {
    low = std::min(low, dot(p, axis));
    high = std::max(high, dot(p, axis));
  }
  return {low, high};
}

struct Line {
  Point u;       // along the baseline
  Point n;       // across it, towards the glyphs' tops
  Point centre;  // of the first glyph
  double height = 0;
  std::vector<Quad> glyphs;
};

Line startLine(const Quad& q) {
  Line line;
  line.u = directionOf(q);
  line.n = {-line.u.y, line.u.x};
  // The perpendicular is flipped when it points away from the glyph's top edge, so mirrored text
  // also has its tops on the positive side.
  if (dot(line.n, minus(q.p[3], q.p[0])) < 0) {
    line.n = {-line.n.x, -line.n.y};
  }
  line.centre = centreOf(q);
  const auto [low, high] = extentAlong(q, line.n);
  line.height = high - low;
  line.glyphs.push_back(q);
  return line;
}

// Compares with the line's first glyph, not its latest, so small offsets cannot add up and let a
// line drift into the next one.
bool joins(const Line& line, const Quad& q) {
  if (dot(line.u, directionOf(q)) < kSameDirection) {
    return false;
  }
  const auto [low, high] = extentAlong(q, line.n);
  const double offset = std::abs(dot(minus(centreOf(q), line.centre), line.n));
  // The taller of the two sets the limit, so a small glyph can join a tall line: with heights 10
  // and 4, centres up to 5 apart still share a line.
  return offset <= 0.5 * std::max(line.height, high - low);
}

Quad lineQuad(const Line& line) {
  double s0 = 0, s1 = 0, t0 = 0, t1 = 0;
  bool first = true;
  for (const Quad& q : line.glyphs) {
    const auto [sLow, sHigh] = extentAlong(q, line.u);
    const auto [tLow, tHigh] = extentAlong(q, line.n);
    s0 = first ? sLow : std::min(s0, sLow);
    s1 = first ? sHigh : std::max(s1, sHigh);
    t0 = first ? tLow : std::min(t0, tLow);
    t1 = first ? tHigh : std::max(t1, tHigh);
    first = false;
  }
  auto at = [&](double s, double t) {
    return Point{s * line.u.x + t * line.n.x, s * line.u.y + t * line.n.y};
  };
  // The corners run from baseline start to baseline end, then top end to top start, the same order
  // directionOf and startLine read them in.
  return Quad{{at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)}};
}

}  // namespace

std::vector<Quad> HitGlyphs::lineQuads(const std::vector<Quad>& glyphs) {
  std::vector<Line> lines;
  for (const Quad& q : glyphs) {
    // The first line that accepts the glyph takes it, so lines stay in the order of their first
    // glyphs.
    auto line =
        std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return joins(l, q); });
    if (line == lines.end()) {
      lines.push_back(startLine(q));
    } else {
      line->glyphs.push_back(q);
    }
  }
  std::vector<Quad> quads;
  quads.reserve(lines.size());
  for (const Line& line : lines) {
    quads.push_back(lineQuad(line));
  }
  return quads;
}

HitGlyphs HitGlyphs::ofRun(const std::vector<PDFCharBox>& run) {
  HitGlyphs hit;
  for (const PDFCharBox& box : run) {
    if (isBlank(box.text)) {
      continue;
    }
    const Quad ink = box.inkQuad();
    const Rect bounds = ink.bounds();
    // Bounds must be tiny both ways to be dropped here, so a long thin stroke such as a dash
    // stays. The area test catches what bounds miss: a diagonal sliver has wide bounds yet almost
    // no area.
    if (bounds.isNull() || (bounds.width <= kMinimumExtent && bounds.height <= kMinimumExtent) ||
        std::abs(ink.doubleArea()) <= kMinimumExtent * kMinimumExtent) {
      continue;
    }
    hit.glyphs.push_back(ink);
  }
  hit.lines = lineQuads(hit.glyphs);
  return hit;
}

std::vector<HitGlyphs> HitGlyphs::find(const std::vector<std::string>& terms,
                                       const std::vector<PDFCharBox>& pageBoxes) {
  std::vector<HitGlyphs> hits;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    if (terms[t].empty()) {
      continue;
    }
    for (const std::vector<PDFCharBox>& run : PageOverlay::matchRuns(terms[t], pageBoxes)) {
      HitGlyphs hit = ofRun(run);
      if (!hit.glyphs.empty()) {
        // The index counts empty terms too, so it stays valid for the caller's list.
        hit.term = t;
        hits.push_back(std::move(hit));
      }
    }
  }
  return hits;
}

}  // namespace velkano
