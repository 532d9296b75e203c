// The pixel proof: windows around each page's shapes drawn from input and output and judged.

#include "raster/pixel_proof.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "model/page_geometry.h"
#include "pdf/pdfium_shown_pages.h"
#include "pdf/qpdf_document.h"
#include "raster/mark_coverage.h"
#include "raster/media_boxes.h"

namespace velkano {

namespace {

using Colour = MarkCoverage::Colour;

// Windows reach this far beyond their shapes, so that the edges at a shape's border can be
// followed outwards (MarkCoverage::kFlushReach) and nothing is judged at a window's border.
constexpr int kWindowPadding = MarkCoverage::kFlushReach + 2;

// One shape mapped to the whole page's pixels.
struct MappedShape {
  std::vector<Point> pixels;
  ProofShape::Kind kind = ProofShape::Kind::hit;
  // Padded, clipped to the page and never empty, since mapShape returns nothing for an empty area.
  PixelWindow bounds;
};

// Takes the extremes of the mapped points, rounds them outwards, pads them and clips them to the
// page. Returns nothing for fewer than three points, for a point that pixelOf cannot map, or for
// an area off the page; prove then leaves the shape out of every window and count.
std::optional<MappedShape> mapShape(const PDFiumShownPage& page, const ProofShape& shape) {
  if (shape.points.size() < 3) {
    return std::nullopt;
  }
  MappedShape mapped;
  mapped.kind = shape.kind;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const Point& point : shape.points) {
    std::optional<Point> pixel = page.pixelOf(point);
    if (!pixel) {
      return std::nullopt;
    }
    // The first point sets all four extremes; starting from the zeros above would stretch the
    // bounds to the page's corner.
    if (mapped.pixels.empty()) {
      minX = maxX = pixel->x;
      minY = maxY = pixel->y;
    }
    minX = std::min(minX, pixel->x);
    maxX = std::max(maxX, pixel->x);
    minY = std::min(minY, pixel->y);
    maxY = std::max(maxY, pixel->y);
    mapped.pixels.push_back(*pixel);
  }
  const PixelSize size = page.size();
  // Clamped while still a double, so that a far-off coordinate cannot overflow the cast to int.
  // With minX 10.4 and maxX 20.2 the window runs from 10 less the padding to 21 plus the padding,
  // cut at 0 and at the page width.
  const int x0 = static_cast<int>(
      std::clamp(std::floor(minX) - kWindowPadding, 0.0, static_cast<double>(size.width)));
  const int x1 = static_cast<int>(
      std::clamp(std::ceil(maxX) + kWindowPadding, 0.0, static_cast<double>(size.width)));
  const int y0 = static_cast<int>(
      std::clamp(std::floor(minY) - kWindowPadding, 0.0, static_cast<double>(size.height)));
  const int y1 = static_cast<int>(
      std::clamp(std::ceil(maxY) + kWindowPadding, 0.0, static_cast<double>(size.height)));
  // A shape that lies outside by less than the padding still gets a window.
  if (x1 <= x0 || y1 <= y0) {
    return std::nullopt;  // wholly off the page: nothing there to show
  }
  mapped.bounds = PixelWindow{x0, y0, x1 - x0, y1 - y0};
  return mapped;
}

// The right and bottom edges are exclusive, so windows that merely touch do not overlap: with x 0
// and width 10 against x 10, the test 10 < 10 fails.
bool overlap(const PixelWindow& a, const PixelWindow& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The smallest window around both; it can cover pixels that neither had, which is why windowsOf
// has to test again after each union.
PixelWindow united(const PixelWindow& a, const PixelWindow& b) {
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  return PixelWindow{x0, y0, x1 - x0, y1 - y0};
}

// The windows to draw: the shapes' bounds, overlapping ones united until none overlap; each
// shape is judged in the window that holds it.
struct Window {
  PixelWindow area;
  // Indices into the mapped shapes, not into the page's own list, since unmapped shapes are
  // dropped in between.
  std::vector<std::size_t> shapes;
};
// The windows already in the list never overlap each other; each new one swallows those it meets
// before it joins them. With shapes 0 at x 0 to 10, 1 at 20 to 30 and 2 at 8 to 22 on the same
// rows, shape 2 takes in the first and reaches 0 to 22, then the second, leaving one window from 0
// to 30 with shapes 2, 0, 1.
std::vector<Window> windowsOf(const std::vector<MappedShape>& shapes) {
  std::vector<Window> windows;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    Window window{shapes[i].bounds, {i}};
    // Absorb every window the growing one meets; one that grows may meet an earlier one.
    bool grew = true;
    while (grew) {
      grew = false;
      for (std::size_t k = 0; k < windows.size(); ++k) {
        if (overlap(windows[k].area, window.area)) {
          window.area = united(window.area, windows[k].area);
          window.shapes.insert(window.shapes.end(), windows[k].shapes.begin(),
                               windows[k].shapes.end());
          // The erase shifts the later indices, so the scan starts over from the first window.
          // Each round removes one window, so the loop ends.
          windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(k));
          grew = true;
          break;
        }
      }
    }
    windows.push_back(std::move(window));
  }
  return windows;
}

// A result with both counts at zero, for a page given up before its shapes could all be judged.
PixelProof::PageResult resultOf(std::int64_t page, const char* detail) {
  return PixelProof::PageResult{page, 0, 0, detail};
}

}  // namespace

// Collects the colours a mark may show for one kind of shape. A painted region with blackBar gives
// white and the bar's gray; a touched shape with removed marking and outlinedBlank gives the image
// fill, white and mid gray. A hit with removed marking and the remove style gives an empty list,
// and judge then has the background drawing to go by.
std::vector<Colour> PixelProof::markColours(ProofShape::Kind kind,
                                            Marking marking,
                                            TextRedactionStyle style,
                                            BarTone barTone,
                                            ImageFillColor imageFill) {
  std::vector<Colour> colours;
  // Keeps each colour once: a painted region with the remove style asks for white twice.
  const auto add = [&](const Colour& colour) {
    if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
      colours.push_back(colour);
    }
  };
  // Regions are painted white on rebuilt pages; in the Precision pass their image pixels get
  // the image fill, also under the characters they touch.
  if (kind == ProofShape::Kind::region && marking == Marking::painted) {
    add(MarkCoverage::gray(1));
  }
  if (kind != ProofShape::Kind::hit && marking == Marking::removed) {
    add(MarkCoverage::gray(grayLevel(imageFill)));
  }
  switch (style) {
    case TextRedactionStyle::remove:
      // Painted over in white; removed glyphs show the page itself.
      if (marking == Marking::painted) {
        add(MarkCoverage::gray(1));
      }
      break;
    case TextRedactionStyle::blackBar:
      add(MarkCoverage::gray(grayLevel(barTone)));
      break;
    case TextRedactionStyle::outlinedBlank:
      add(MarkCoverage::gray(1));
      add(MarkCoverage::gray(0.5));
      break;
  }
  return colours;
}

// Returns one result per requested page, in request order. Each page's shapes are mapped to pixels
// and gathered into windows, the windows are drawn from input and output, and each shape is judged
// in its window; the first drawing that fails ends the page with kRenderFailed and discards its
// counts.
std::vector<PixelProof::PageResult> PixelProof::prove(const Request& request) {
  std::vector<PageResult> results;
  if (request.pages.empty()) {
    return results;
  }
  results.reserve(request.pages.size());
  const MediaBoxes inputMedia(request.input);
  const MediaBoxes outputMedia(request.output);
  const bool removed = request.marking == Marking::removed;

  std::vector<std::vector<PDFiumShownPageRequest>> groups;
  groups.reserve(request.pages.size());
  for (const ProofPage& page : request.pages) {
    // Files are numbered by their place in the list given to visitGroups: 0 is the input, 1 the
    // output. A page without a media box still gets a request with an empty one, so that group g
    // stays page g.
    PDFiumShownPageRequest in{0,
                              page.pageIndex,
                              inputMedia.of(page.pageIndex).value_or(Rect{}),
                              request.scale,
                              static_cast<bool>(page.fromCharacters),
                              page.charactersWithInk};
    PDFiumShownPageRequest out{
        1,     page.pageIndex, outputMedia.of(page.pageIndex).value_or(Rect{}), request.scale,
        false, false};
    groups.push_back({in, out});
  }
  std::map<ProofShape::Kind, std::vector<Colour>> colours;
  // The colours depend on the request alone, so they are worked out once. Every kind a shape can
  // have must be listed, because colours.at below throws for a missing one.
  for (ProofShape::Kind kind :
       {ProofShape::Kind::hit, ProofShape::Kind::touched, ProofShape::Kind::region}) {
    colours[kind] =
        markColours(kind, request.marking, request.style, request.barTone, request.imageFill);
  }

  PDFiumShownPages::visitGroups(
      {request.input, request.output}, groups,
      [&](std::size_t g, std::vector<PDFiumShownPage>& pages) {
        const ProofPage& page = request.pages[g];
        std::vector<ProofShape> pageShapes = page.shapes;
        // The group's size is checked only further down, so pages may still be empty here.
        if (page.fromCharacters && !pages.empty()) {
          std::vector<ProofShape> more = page.fromCharacters(pages[0].charBoxes());
          pageShapes.insert(pageShapes.end(), std::make_move_iterator(more.begin()),
                            std::make_move_iterator(more.end()));
        }
        const bool anyHit =
            std::any_of(pageShapes.begin(), pageShapes.end(),
                        [](const ProofShape& s) { return s.kind == ProofShape::Kind::hit; });
        // Tested before loading, so a page that fails both tests reports kNoMark.
        if (page.hitsInInput > 0 && !anyHit) {
          results.push_back(resultOf(page.pageIndex, kNoMark));
          return;
        }
        if (pages.size() != 2 || !pages[0].loaded() || !pages[1].loaded()) {
          results.push_back(resultOf(page.pageIndex, kRenderFailed));
          return;
        }
        PDFiumShownPage& input = pages[0];
        PDFiumShownPage& output = pages[1];
        // Shapes are mapped with the input page alone and the same windows are drawn from both, so
        // equal sizes are needed for a pixel to mean the same place in each.
        if (!(input.size() == output.size())) {
          results.push_back(resultOf(page.pageIndex, kPageSizeDiffers));
          return;
        }
        std::vector<MappedShape> shapes;
        for (const ProofShape& shape : pageShapes) {
          if (std::optional<MappedShape> mapped = mapShape(input, shape)) {
            shapes.push_back(std::move(*mapped));
          }
        }
        const std::vector<Window> windows = windowsOf(shapes);
        // Every window of the input first: a removed marking then draws the page again
        // without its text.
        std::vector<RgbaCanvas> before(windows.size());
        // These drawings are all kept, unlike after and background, which are reused from window
        // to window.
        for (std::size_t w = 0; w < windows.size(); ++w) {
          if (!input.draw(windows[w].area, before[w])) {
            results.push_back(resultOf(page.pageIndex, kRenderFailed));
            return;
          }
        }
        // From here on the input draws without its text, so this must not move above the loop that
        // fills before.
        if (removed) {
          input.hideText();
        }
        // A page with no shape to judge keeps kCovered with zero boxes.
        PageResult result{page.pageIndex, 0, 0, kCovered};
        RgbaCanvas after;
        RgbaCanvas background;
        for (std::size_t w = 0; w < windows.size(); ++w) {
          if (!output.draw(windows[w].area, after) ||
              (removed && !input.draw(windows[w].area, background))) {
            results.push_back(resultOf(page.pageIndex, kRenderFailed));
            return;
          }
          const MarkCoverage::Windows drawn{before[w], after, removed ? &background : nullptr};
          // The window's shapes in its own pixels; the glyph boxes are holes in the regions,
          // since their marks lie over the region's fill.
          std::vector<std::vector<Point>> local;
          // Holds hits and touched shapes alike, in window pixels.
          std::vector<std::vector<Point>> glyphBoxes;
          for (std::size_t index : windows[w].shapes) {
            std::vector<Point>& points = local.emplace_back();
            for (const Point& p : shapes[index].pixels) {
              // In a window that starts at x 100, a point at 112.5 becomes 12.5.
              points.push_back(Point{p.x - windows[w].area.x, p.y - windows[w].area.y});
            }
            if (shapes[index].kind != ProofShape::Kind::region) {
              glyphBoxes.push_back(points);
            }
          }
          // A second loop, because glyphBoxes must be complete before the first region is judged.
          // local was filled in the order of the window's shapes, so i names the same shape in
          // both.
          for (std::size_t i = 0; i < windows[w].shapes.size(); ++i) {
            const MappedShape& shape = shapes[windows[w].shapes[i]];
            const bool region = shape.kind == ProofShape::Kind::region;
            const MarkCoverage::Verdict verdict =
                MarkCoverage::judge(drawn, local[i], colours.at(shape.kind),
                                    region ? std::span<const std::vector<Point>>(glyphBoxes)
                                           : std::span<const std::vector<Point>>());
            // A shape for which judge counted no pixels enters neither total. Of three shapes, one
            // without pixels and one uncovered, the page reports two boxes, one failed, and
            // kInkUncovered.
            if (verdict.pixels == 0) {
              continue;
            }
            ++result.boxes;
            if (!verdict.covered()) {
              ++result.failedBoxes;
            }
          }
        }
        if (result.failedBoxes > 0) {
          result.detail = kInkUncovered;
        }
        results.push_back(std::move(result));
      });
  // Every group is visited; this only keeps the one-result-per-page promise.
  while (results.size() < request.pages.size()) {
    // Results are appended in page order, so their number is the index of the next page without
    // one.
    results.push_back(resultOf(request.pages[results.size()].pageIndex, kRenderFailed));
  }
  return results;
}

}  // namespace velkano
