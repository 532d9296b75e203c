#pragma once

#include <optional>

#include "platform/geometry.h"

namespace velkano {

// Where one glyph's ink can lie on the page, from what a PDF reader knows of the character:
// the matrix of its text object, its origin, the reader's (upright) box of the glyph and the
// font's metrics at the glyph's size.
//
// The area is a rectangle in the text object's own space, mapped to the page by the matrix,
// so it follows the text's direction at any angle. It holds the glyph's own box (recovered from
// the reader's upright box, which bounds the turned glyph box: same centre, known extents) and
// the font's ascent-to-descent band across it (where every glyph of the font is meant to fit),
// so a glyph reaching above the ascent (an accent, the overshoot of a round letter) is held as
// well as one the font's metrics understate. Near 45 degrees the upright box gives only the sum
// of the glyph's width and height; there the area is the box those bound, held to within 0.3 em
// of the band and the advance.
struct GlyphInk {
  struct Input {
    AffineTransform matrix;  // text object space -> page space
    Point origin;            // the character's origin, page space
    Rect box;                // the reader's box of the glyph, page space, upright
    double fontSize = 0;     // the text object's font size (text object space)
    // The font's ascent and descent times the size (descent below 0), when the font has them.
    std::optional<double> ascent;
    std::optional<double> descent;
    std::optional<double> advance;  // the glyph's advance times the size, when known
  };

  // The glyph's ink area in page space (see above); the box's corners when the matrix is
  // singular or not finite, or nothing gives a usable area.
  static Quad area(const Input& input);
};

}  // namespace velkano
