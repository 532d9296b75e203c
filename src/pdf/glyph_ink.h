#pragma once

#include <optional>

#include "platform/geometry.h"

namespace velkano {

// Where one glyph's ink can lie on the page, from what a PDF reader knows of the character:
// the matrix of its text object, its origin, the reader's (upright) box of the glyph and the
// font's metrics at the glyph's size.
//
// The area is a rectangle in the text object's own space, mapped to the page by the matrix,
// so it follows the text's direction at any angle: vertically the font's ascent-to-descent
// band (where every glyph of the font is meant to fit), horizontally the glyph's advance.
// Where the matrix keeps the axes upright or turns them by a quarter turn, the reader's box
// maps back exactly and is united with that band, so a glyph reaching above the ascent or
// beyond its advance (an accent, an italic overhang) is held too. At other angles the
// reader's box holds far more than the glyph (the upright bounds of a turned shape), so it is
// used only where the font's metrics are missing or implausible.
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

  // Whether the matrix keeps the text axes along the page axes (up to a quarter turn and
  // mirroring), to within a thousandth.
  static bool keepsAxes(const AffineTransform& matrix);
};

}  // namespace velkano
