#include "raster/mark_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace velkano {

namespace {

const std::uint8_t* pixelAt(const RgbaCanvas& canvas, int x, int y) {
  return canvas.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width()) +
                          static_cast<std::size_t>(x)) *
                             4;
}

// Each channel within the tolerance, without a branch per channel: |d| <= t exactly when
// d + t, taken unsigned, is at most 2 t.
bool near(const std::uint8_t* pixel, const std::uint8_t* colour) {
  constexpr unsigned kSpan = 2 * MarkCoverage::kTolerance;
  const auto within = [](int d) {
    return static_cast<unsigned>(d + MarkCoverage::kTolerance) <= kSpan;
  };
  return within(static_cast<int>(pixel[0]) - static_cast<int>(colour[0])) &
         within(static_cast<int>(pixel[1]) - static_cast<int>(colour[1])) &
         within(static_cast<int>(pixel[2]) - static_cast<int>(colour[2]));
}

// Within the tolerance of the nearest blend of `a` and `b`.
bool nearBlend(const std::uint8_t* pixel, const std::uint8_t* a, const std::uint8_t* b) {
  double along = 0;
  double length = 0;
  for (int k = 0; k < 3; ++k) {
    const double step = static_cast<double>(b[k]) - a[k];
    along += (static_cast<double>(pixel[k]) - a[k]) * step;
    length += step * step;
  }
  const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
  for (int k = 0; k < 3; ++k) {
    const double blend = a[k] + t * (static_cast<double>(b[k]) - a[k]);
    if (std::abs(static_cast<double>(pixel[k]) - blend) > MarkCoverage::kTolerance) {
      return false;
    }
  }
  return true;
}

// The colours a pixel may show at one place: the mark's and, where known, the page's own.
class Accepted {
 public:
  explicit Accepted(std::span<const MarkCoverage::Colour> marks) {
    for (const MarkCoverage::Colour& colour : marks) {
      if (count_ < kMaxColours - 1) {
        colours_[count_++] = colour.data();
      }
    }
    marks_ = count_;
  }
  // The page without its text at this pixel (null: none).
  void setBackground(const std::uint8_t* background) {
    count_ = marks_;
    if (background != nullptr) {
      colours_[count_++] = background;
    }
  }
  bool shows(const std::uint8_t* pixel) const {
    // The page itself first: most pixels show it.
    return (count_ > marks_ && near(pixel, colours_[marks_])) || showsBeyondPage(pixel);
  }
  // Whether the pixel shows a mark's colour or a blend, the page's own colour left aside
  // (the caller has found it not near the page).
  bool showsBeyondPage(const std::uint8_t* pixel) const {
    for (int i = 0; i < marks_; ++i) {
      if (near(pixel, colours_[i])) {
        return true;
      }
    }
    for (int i = 0; i < count_; ++i) {
      for (int j = i + 1; j < count_; ++j) {
        if (nearBlend(pixel, colours_[i], colours_[j])) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  static constexpr int kMaxColours = 6;
  const std::uint8_t* colours_[kMaxColours] = {};
  int count_ = 0;
  int marks_ = 0;
};

double squaredDistanceToSegment(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx);
  const double ey = p.y - (a.y + t * dy);
  return ex * ex + ey * ey;
}

// Where the centres of a row of pixels lie against one closed polygon. A convex one (every
// glyph box, most regions) is tested by its edges' lines; any other by the non-zero winding
// rule and the distance to each edge.
class ShapeTest {
 public:
  explicit ShapeTest(std::span<const Point> polygon) : polygon_(polygon) {
    const std::size_t n = polygon.size();
    double area = 0;
    int turns = 0;  // sign of the turn at every corner, 0 where it is straight
    bool mixed = false;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = polygon[i];
      const Point& q = polygon[(i + 1) % n];
      const Point& r = polygon[(i + 2) % n];
      area += p.x * q.y - q.x * p.y;
      const double turn = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
      const int sign = turn > 0 ? 1 : turn < 0 ? -1 : 0;
      if (sign != 0) {
        mixed = mixed || (turns != 0 && sign != turns);
        turns = sign;
      }
    }
    convex_ = !mixed && area != 0;
    if (!convex_) {
      return;
    }
    // Each edge's line as a x + b y + c, (a, b) of unit length pointing inside.
    const double inward = area > 0 ? 1 : -1;
    lines_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = polygon[i];
      const Point& q = polygon[(i + 1) % n];
      const double length = std::hypot(q.x - p.x, q.y - p.y);
      if (length == 0) {
        continue;
      }
      const double a = -(q.y - p.y) / length * inward;
      const double b = (q.x - p.x) / length * inward;
      lines_.push_back({a, b, -(a * p.x + b * p.y)});
    }
    // Turning one way at every corner still allows a star that winds twice: every corner
    // must lie inside every edge's line as well.
    for (const Point& corner : polygon) {
      for (const Line& line : lines_) {
        if (line.a * corner.x + line.b * corner.y + line.c < -1e-9) {
          convex_ = false;
          lines_.clear();
          return;
        }
      }
    }
    spans_ = std::all_of(lines_.begin(), lines_.end(), [](const Line& line) {
      return std::isfinite(line.a) && std::isfinite(line.b) && std::isfinite(line.c);
    });
  }

  // Whether rows are tested as spans (below); else pixel by pixel.
  bool bySpans() const { return spans_; }

  // Of columns [x0, x1) in row y, those whose centre lies inside at least `margin` from every
  // edge (inside when `margin` is 0), as columns [from, to). Each line's distance, as computed,
  // changes monotonically along a row, so those columns are one run: it is found by testing
  // inwards from both ends. Only when bySpans().
  void span(int y, int x0, int x1, double margin, int& from, int& to) const {
    from = x0;
    while (from < x1 && !(depthAt(from, y) >= margin)) {
      ++from;
    }
    to = x1;
    while (to > from && !(depthAt(to - 1, y) >= margin)) {
      --to;
    }
  }

  // Pixel by pixel: whether the centre `c` lies inside, and at least `margin` from every edge.
  bool inside(const Point& c) const { return convex_ ? convexDepth(c) >= 0 : insideByWinding(c); }
  bool judged(const Point& c, double margin) const {
    if (convex_) {
      return convexDepth(c) >= margin;
    }
    if (!insideByWinding(c)) {
      return false;
    }
    const double wanted = margin * margin;
    for (std::size_t i = 0; i < polygon_.size(); ++i) {
      if (squaredDistanceToSegment(c, polygon_[i], polygon_[(i + 1) % polygon_.size()]) < wanted) {
        return false;
      }
    }
    return true;
  }

 private:
  double depthAt(int x, int y) const { return convexDepth(Point{x + 0.5, y + 0.5}); }

  // The least of the distances to the edges' lines, negative outside.
  double convexDepth(const Point& c) const {
    double nearest = std::numeric_limits<double>::infinity();
    for (const Line& line : lines_) {
      nearest = std::min(nearest, line.a * c.x + line.b * c.y + line.c);
    }
    return nearest;
  }

  bool insideByWinding(const Point& p) const {
    int winding = 0;
    for (std::size_t i = 0; i < polygon_.size(); ++i) {
      const Point& a = polygon_[i];
      const Point& b = polygon_[(i + 1) % polygon_.size()];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y) {
        if (b.y > p.y && cross > 0) {
          ++winding;
        }
      } else if (b.y <= p.y && cross < 0) {
        --winding;
      }
    }
    return winding != 0;
  }

  struct Line {
    double a, b, c;
  };
  std::span<const Point> polygon_;
  bool convex_ = false;
  bool spans_ = false;
  std::vector<Line> lines_;
};

// The channel in which two pixels differ most, and by how much (signed, a - b).
struct Contrast {
  int channel = 0;
  int difference = 0;
};
Contrast contrastOf(const std::uint8_t* a, const std::uint8_t* b) {
  Contrast best;
  for (int k = 0; k < 3; ++k) {
    const int d = static_cast<int>(a[k]) - static_cast<int>(b[k]);
    if (std::abs(d) > std::abs(best.difference)) {
      best = {k, d};
    }
  }
  return best;
}

// What the judge knows of each pixel of a shape's bounding box.
constexpr std::uint8_t kInside = 1;    // its centre lies in the shape
constexpr std::uint8_t kJudged = 2;    // at least the margin inside
constexpr std::uint8_t kTextInk = 4;   // the input there is text ink
constexpr std::uint8_t kExcluded = 8;  // inside a hole

}  // namespace

bool MarkCoverage::Verdict::covered() const {
  const double uncoveredLimit =
      std::clamp(kUncoveredShare * static_cast<double>(ink), static_cast<double>(kMinUncovered),
                 static_cast<double>(kMaxUncovered));
  const double edgesLimit =
      std::clamp(kEdgesLeftShare * static_cast<double>(edges), static_cast<double>(kMinEdgesLeft),
                 static_cast<double>(kMaxEdgesLeft));
  return static_cast<double>(uncovered) <= uncoveredLimit &&
         static_cast<double>(edgesLeft) <= edgesLimit;
}

MarkCoverage::Colour MarkCoverage::gray(double level) {
  const std::uint8_t value = RgbaCanvas::grayByte(level);
  return {value, value, value};
}

MarkCoverage::Verdict MarkCoverage::judge(const Windows& windows,
                                          std::span<const Point> shape,
                                          std::span<const Colour> markColours,
                                          std::span<const std::vector<Point>> holes) {
  Verdict verdict;
  const RgbaCanvas& input = windows.input;
  const RgbaCanvas& output = windows.output;
  const RgbaCanvas* background = windows.background;
  const int width = input.width();
  const int height = input.height();
  if (shape.size() < 3 || input.empty() || output.width() != width || output.height() != height ||
      (background != nullptr && (background->width() != width || background->height() != height))) {
    return verdict;
  }
  double minX = shape[0].x, maxX = shape[0].x, minY = shape[0].y, maxY = shape[0].y;
  for (const Point& p : shape) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return verdict;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int x0 = static_cast<int>(std::clamp(std::floor(minX), 0.0, static_cast<double>(width)));
  const int x1 = static_cast<int>(std::clamp(std::ceil(maxX), 0.0, static_cast<double>(width)));
  const int y0 = static_cast<int>(std::clamp(std::floor(minY), 0.0, static_cast<double>(height)));
  const int y1 = static_cast<int>(std::clamp(std::ceil(maxY), 0.0, static_cast<double>(height)));
  if (x1 <= x0 || y1 <= y0) {
    return verdict;
  }
  const int spanX = x1 - x0;
  const int spanY = y1 - y0;
  // A narrow glyph (an "l" is two pixels wide) keeps a middle to judge.
  const double margin = std::min(kMargin, std::min(maxX - minX, maxY - minY) / 4);

  // Per pixel of the shape's bounding box, what kInside, kJudged, kTextInk and kExcluded say,
  // in rows with one empty cell on every side (a neighbour beyond the box is not inside).
  const std::size_t stride = static_cast<std::size_t>(spanX) + 2;
  std::vector<std::uint8_t> cells(stride * (static_cast<std::size_t>(spanY) + 2), 0);
  // Row y's cell of column x0.
  const auto rowOf = [&](int y) {
    return cells.data() + (static_cast<std::size_t>(y - y0) + 1) * stride + 1;
  };
  const auto cellOf = [&](int x, int y) { return rowOf(y) + (x - x0); };
  // Pixels of the holes are left to the shapes that hold them.
  for (const std::vector<Point>& hole : holes) {
    if (hole.size() < 3) {
      continue;
    }
    const Rect around = Rect::around(hole);
    const int cx0 = std::max(x0, static_cast<int>(std::floor(around.minX())));
    const int cx1 = std::min(x1, static_cast<int>(std::ceil(around.maxX())));
    const int cy0 = std::max(y0, static_cast<int>(std::floor(around.minY())));
    const int cy1 = std::min(y1, static_cast<int>(std::ceil(around.maxY())));
    const ShapeTest holeTest(hole);
    for (int y = cy0; y < cy1; ++y) {
      if (holeTest.bySpans()) {
        int from = 0, to = 0;
        holeTest.span(y, cx0, cx1, 0, from, to);
        for (int x = from; x < to; ++x) {
          *cellOf(x, y) |= kExcluded;
        }
        continue;
      }
      for (int x = cx0; x < cx1; ++x) {
        if (holeTest.inside(Point{x + 0.5, y + 0.5})) {
          *cellOf(x, y) |= kExcluded;
        }
      }
    }
  }
  Accepted accepted(markColours);
  const ShapeTest shapeTest(shape);
  for (int y = y0; y < y1; ++y) {
    // The columns inside, and of those the ones judged (every judged pixel lies inside).
    int insideFrom = x0, insideTo = x1, judgedFrom = x0, judgedTo = x1;
    if (shapeTest.bySpans()) {
      shapeTest.span(y, x0, x1, 0, insideFrom, insideTo);
      shapeTest.span(y, insideFrom, insideTo, margin, judgedFrom, judgedTo);
    }
    std::uint8_t* row = rowOf(y);
    const std::uint8_t* inputRow = pixelAt(input, 0, y);
    const std::uint8_t* backgroundRow =
        background != nullptr ? pixelAt(*background, 0, y) : nullptr;
    for (int x = insideFrom; x < insideTo; ++x) {
      std::uint8_t& cell = row[x - x0];
      if (cell & kExcluded) {
        continue;
      }
      bool judged = x >= judgedFrom && x < judgedTo;
      if (!shapeTest.bySpans()) {
        const Point centre{x + 0.5, y + 0.5};
        if (!shapeTest.inside(centre)) {
          continue;
        }
        judged = shapeTest.judged(centre, margin);
      }
      const std::uint8_t* before = inputRow + 4 * static_cast<std::size_t>(x);
      const std::uint8_t* page =
          backgroundRow != nullptr ? backgroundRow + 4 * static_cast<std::size_t>(x) : nullptr;
      const bool onPage = page != nullptr && near(before, page);
      cell = onPage ? kInside : kInside | kTextInk;
      if (!judged) {
        continue;
      }
      cell |= kJudged;
      ++verdict.pixels;
      accepted.setBackground(page);
      if (onPage || accepted.showsBeyondPage(before)) {
        continue;
      }
      ++verdict.ink;
      if (!accepted.shows(pixelAt(output, x, y))) {
        ++verdict.uncovered;
      }
    }
  }

  // Edges from each judged pixel to its neighbours in the shape (a neighbour that is judged
  // too only once, rightwards and downwards), at least one of the two drawn by text.
  constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const auto onCanvas = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  const auto judgeEdge = [&](int px, int py, int dx, int dy) {
    const std::uint8_t* a = pixelAt(input, px, py);
    const std::uint8_t* b = pixelAt(input, px + dx, py + dy);
    // Most pairs differ too little in every channel to be an edge.
    const auto low = [&](int k) {
      return std::abs(static_cast<int>(a[k]) - static_cast<int>(b[k])) < kEdgeContrast;
    };
    if (low(0) && low(1) && low(2)) {
      return;
    }
    const Contrast in = contrastOf(a, b);
    if (std::abs(in.difference) < kEdgeContrast) {
      return;
    }
    ++verdict.edges;
    const int k = in.channel;
    const int outA = pixelAt(output, px, py)[k];
    const int outB = pixelAt(output, px + dx, py + dy)[k];
    const int kept = in.difference > 0 ? outA - outB : outB - outA;
    if (2 * kept < std::abs(in.difference)) {
      return;
    }
    // A mark laid flush with the glyph's outline. Past one side, along the pair, the input
    // turns to the other side's value while the output keeps this side's (a bar over a stem
    // runs on over the paper beside it); or along the edge the output keeps an edge where the
    // input has none (a bar's border runs on past the glyph). A glyph that is left shows what
    // the input shows around it, and has its edges only where the input has them.
    const int half = std::abs(in.difference) / 2;
    const int sign = in.difference > 0 ? 1 : -1;
    for (int j = 1; j <= kFlushReach; ++j) {
      const int ax = px - j * dx;
      const int ay = py - j * dy;
      if (onCanvas(ax, ay) && std::abs(pixelAt(input, ax, ay)[k] - b[k]) <= half &&
          std::abs(pixelAt(output, ax, ay)[k] - outA) <= kTolerance) {
        return;
      }
      const int bx = px + dx + j * dx;
      const int by = py + dy + j * dy;
      if (onCanvas(bx, by) && std::abs(pixelAt(input, bx, by)[k] - a[k]) <= half &&
          std::abs(pixelAt(output, bx, by)[k] - outB) <= kTolerance) {
        return;
      }
      for (int side : {1, -1}) {
        const int ex = px + side * j * dy;  // along the edge: across (dx, dy)
        const int ey = py + side * j * dx;
        if (!onCanvas(ex, ey) || !onCanvas(ex + dx, ey + dy)) {
          continue;
        }
        const int inputEdge =
            sign * (pixelAt(input, ex, ey)[k] - pixelAt(input, ex + dx, ey + dy)[k]);
        const int outputEdge =
            sign * (pixelAt(output, ex, ey)[k] - pixelAt(output, ex + dx, ey + dy)[k]);
        if (2 * outputEdge >= std::abs(in.difference) && 2 * inputEdge < std::abs(in.difference)) {
          return;
        }
      }
    }
    ++verdict.edgesLeft;
  };
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = rowOf(y);
    const std::uint8_t* above = row - stride;
    const std::uint8_t* below = row + stride;
    for (int x = x0; x < x1; ++x) {
      const int i = x - x0;
      const std::uint8_t here = row[i];
      // A pair is judged only where one of the two is text ink.
      if (!(here & kJudged) ||
          !((here | row[i + 1] | below[i] | row[i - 1] | above[i]) & kTextInk)) {
        continue;
      }
      // In the order of kSteps.
      const std::uint8_t neighbours[4] = {row[i + 1], below[i], row[i - 1], above[i]};
      for (int n = 0; n < 4; ++n) {
        const std::uint8_t next = neighbours[n];
        const bool forward = n < 2;
        if (!(next & kInside) || ((next & kJudged) && !forward) || !((here | next) & kTextInk)) {
          continue;
        }
        judgeEdge(x, y, kSteps[n][0], kSteps[n][1]);
      }
    }
  }
  return verdict;
}

}  // namespace velkano
