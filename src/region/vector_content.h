#pragma once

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
struct VectorContent {
  enum class Kind { path, shading, pattern };

  // What q saves and Q restores.
  struct Graphics {
    double lineWidth = 1;
    bool fillPattern = false;
    bool strokePattern = false;
    Rect clip = Rect::infinite();  // page-space box of the clipping paths
  };

  Graphics graphics;
  std::vector<Graphics> stack;
  Rect path = Rect::null();  // page-space box of the path under construction
  bool clipPending = false;  // W or W* seen for the current path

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

 private:
  void addPoints(const std::vector<const PDFToken*>& operands,
                 std::size_t count,
                 const AffineTransform& ctm);
  std::optional<Kind> paint(bool fill,
                            bool stroke,
                            const AffineTransform& ctm,
                            const std::vector<PagePolygon>& polygons);
  bool isPatternSpace(const PDFToken* name,
                      const QPDFDocument& document,
                      OptHandle resources) const;
};

}  // namespace velkano
