#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/pdf_token.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "region/image_occurrence.h"

namespace velkano {

// Follows path construction, painting, clipping, line width and Pattern colour spaces
// through a content walk, to find vector drawing that a region covers: no editor can take a
// path, a shading or a pattern fill out of a region, so such a page must be rasterized.
// Boxes are kept in page space: every point is mapped through the ctm in force when it is
// added. The painted box of a path is the box of its points (curve control points included,
// which contain the curve), grown by the line width for strokes, and cut to the clip box.
//
// One painting is let through: a fill in a plain colour (no pattern, no stroke, no soft
// mask) of one convex polygon that contains a whole region, under clipping paths that each
// contain it too. Inside that region it shows nothing but its colour (a page background,
// cell shading), so the region looks the same once the content above it is gone. Whatever
// is not known exactly (curves, several sub-paths, a clip by text or by a path that is not
// one convex polygon) counts.
struct VectorContent {
  enum class Kind { path, shading, pattern };

  using Polygon = std::vector<Point>;

  // Bounds on what is followed exactly; beyond them a path or clip counts as unknown.
  static constexpr std::size_t maxPathPoints = 256;
  static constexpr std::size_t maxClipPolygons = 16;

  // What q saves and Q restores.
  struct Graphics {
    double lineWidth = 1;
    bool fillPattern = false;
    bool strokePattern = false;
    bool softMask = false;         // an ExtGState set a soft mask (or one that could not be read)
    Rect clip = Rect::infinite();  // page-space box of the clipping paths
    // The clipping paths as convex page-space polygons (counter-clockwise) while each one
    // was such a polygon; clipExact turns false for good at the first that was not, or at
    // a text render mode that clips.
    std::vector<Polygon> clipPolygons;
    bool clipExact = true;
  };

  Graphics graphics;
  std::vector<Graphics> stack;
  Rect path = Rect::null();  // page-space box of the path under construction
  bool clipPending = false;  // W or W* seen for the current path
  // The sub-paths of the path under construction in page space, while it is made of
  // straight segments only (pathPolygonal) and within maxPathPoints.
  std::vector<Polygon> subpaths;
  std::size_t pathPoints = 0;  // in all of them
  bool pathPolygonal = true;
  bool subpathOpen = false;  // the last sub-path can take further segments (no h yet)

  // Feeds one operator with its operands; answers what it painted when that touches one of
  // the polygons. `resources` resolves colour-space names.
  std::optional<Kind> handle(std::string_view op,
                             const std::vector<const PDFToken*>& operands,
                             const AffineTransform& ctm,
                             const QPDFDocument& document,
                             OptHandle resources,
                             const std::vector<PagePolygon>& polygons);

  // The reason text of an entry: "path", "shading" or "pattern".
  static std::string_view reason(Kind kind);

  // Whether a page-space box (the infinite rectangle included) touches one of the polygons.
  static bool touches(const Rect& box, const std::vector<PagePolygon>& polygons);

  // Whether an entry of a pass result's unsupported list names vector content, as the scan
  // reports it: "p<page>/vector:path", "p<page>/vector:shading" or "p<page>/vector:pattern".
  static bool isEntry(std::string_view entry);

  // The points as a convex polygon in counter-clockwise order, when they are the corners of
  // one (closed implicitly, turning once, every turn to the same side; repeated and
  // collinear points allowed): such a polygon is filled the same under both fill rules.
  static std::optional<Polygon> convexPolygon(const Polygon& points);
  // Whether a convex counter-clockwise polygon contains every point of `polygon` (and so all
  // of it), its edges included.
  static bool contains(const Polygon& convex, const PagePolygon& polygon);

  // Cuts the clip to a form's bounding box, given in the form's space: `toPage` maps that
  // space to the page (the form matrix times the ctm where the form is drawn). Without a
  // box the clip stays as it is but is no longer exact.
  void clipToFormBox(const std::optional<Rect>& box, const AffineTransform& toPage);

 private:
  void addPoints(const std::vector<const PDFToken*>& operands,
                 std::size_t count,
                 const AffineTransform& ctm,
                 bool startsSubpath);
  void addRectangle(const Rect& rect, const AffineTransform& ctm);
  void addSubpathPoint(const Point& point, bool startsSubpath);
  void addClip(const std::optional<Polygon>& polygon);
  // Whether the fill of the current path, clipped, paints all of `polygon` in one colour.
  bool coversWhole(const std::optional<Polygon>& area, const PagePolygon& polygon) const;
  std::optional<Kind> paint(bool fill,
                            bool stroke,
                            const AffineTransform& ctm,
                            const std::vector<PagePolygon>& polygons);
  bool isPatternSpace(const PDFToken* name,
                      const QPDFDocument& document,
                      OptHandle resources) const;
  // The soft mask after `gs` with the named ExtGState: set, cleared (/SMask /None), or as it
  // was (no /SMask entry); a name that does not resolve counts as setting one.
  bool softMaskAfter(const PDFToken* name, const QPDFDocument& document, OptHandle resources) const;
};

}  // namespace velkano
