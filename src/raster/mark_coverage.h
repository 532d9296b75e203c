#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/rgba_canvas.h"

namespace velkano {

// The rule by which a mark is proven on rendered pixels, the same for a page rebuilt by the
// Strict rasterizer and for a page the Precision pass edited. One shape (a hit's glyph box, a
// drawn region) is judged on two windows, aligned pixel for pixel: the input page and the
// output page as drawn. Where glyphs were removed from the page rather than painted over,
// a third window holds the input drawn without its text: the page as the removal uncovers it.
//
// - Only pixels whose centre lies at least kMargin pixels inside the shape (a quarter of a
//   narrow shape's width) are judged, so that anti-aliasing along the mark's border, and a
//   mark that reaches a little beyond the shape, decide nothing.
// - A pixel shows the mark when each channel is within kTolerance of one of the mark's
//   colours, of the uncovered page at that pixel, or of a blend of two of those (a bar's
//   anti-aliased edge over the page, an outline over its white fill).
// - Ink: an input pixel that does not show the mark already, i.e. one the mark must change
//   (a glyph on white paper under Remove; anything but the bar's tone under a bar; where
//   glyphs were removed, whatever their drawing put on the page). Ink left uncovered is ink
//   whose output pixel does not show the mark.
// - The glyph's shape: edges, pairs of neighbouring pixels whose input differs by at least
//   kEdgeContrast in one channel (where the page without its text is known, one of the two
//   must be drawn by text). An edge is left when the output keeps at least half of that
//   difference in the same direction, unless, within kFlushReach along the edge, the output
//   keeps an edge where the input has none: the border of a mark laid along the glyph's
//   outline runs on past the glyph, a glyph that is left has its edges where the input has
//   them. This catches what the colour test cannot see: a black glyph beside a black bar
//   shows the bar's colour, but keeps its edges against the paper.
// The shape is covered when at most kUncoveredShare of its ink is uncovered and at most
// kEdgesLeftShare of its edges are left, each limit held between a floor (the odd pixel
// where a neighbouring glyph reaches into a box) and a ceiling about a quarter of a glyph at
// the check scale (so that a large region cannot hide a word in its share). A glyph half
// covered leaves about half of both.
struct MarkCoverage {
  using Colour = std::array<std::uint8_t, 3>;

  static constexpr double kMargin = 1.0;    // pixels
  static constexpr int kTolerance = 24;     // per channel, 0 to 255
  static constexpr int kEdgeContrast = 96;  // per channel
  static constexpr int kFlushReach = 12;    // pixels
  static constexpr std::int64_t kMinUncovered = 4;
  static constexpr std::int64_t kMaxUncovered = 16;
  static constexpr double kUncoveredShare = 0.05;
  static constexpr std::int64_t kMinEdgesLeft = 3;
  static constexpr std::int64_t kMaxEdgesLeft = 12;
  static constexpr double kEdgesLeftShare = 0.10;

  // The windows of one shape: RGBA canvases of one size. `background`, when given, is the
  // input drawn without its text.
  struct Windows {
    const RgbaCanvas& input;
    const RgbaCanvas& output;
    const RgbaCanvas* background = nullptr;
  };

  struct Verdict {
    std::int64_t pixels = 0;     // pixels judged
    std::int64_t ink = 0;        // of those, the ones the mark had to change
    std::int64_t uncovered = 0;  // ink the output does not cover
    std::int64_t edges = 0;
    std::int64_t edgesLeft = 0;
    bool covered() const;
    friend bool operator==(const Verdict&, const Verdict&) = default;
  };

  // Judges the closed polygon `shape`, in the windows' pixels (x to the right, y down, from
  // the windows' top-left corner; pixel (c, r) covers [c, c + 1) x [r, r + 1)), leaving out
  // the pixels inside `holes` (shapes judged on their own, whose marks lie over this one).
  // Windows of different sizes judge nothing (a verdict of zeros, which is covered).
  static Verdict judge(const Windows& windows,
                       std::span<const Point> shape,
                       std::span<const Colour> markColours,
                       std::span<const std::vector<Point>> holes = {});

  // The colour of an opaque gray, 0 black to 1 white, as the painters store it.
  static Colour gray(double level);
};

}  // namespace velkano
