#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/font_decoder.h"
#include "platform/geometry.h"

namespace velkano {

// The text and graphics state of the region interpreter, carried from one content stream of
// a page to the next. Text matrices are not part of the values that q and Q save.
struct RegionTextState {
  // The values q saves and Q restores.
  struct Graphics {
    AffineTransform ctm;
    std::shared_ptr<const FontDecoder> font;  // from the last Tf; none before any
    double fontSize = 12;
    double tc = 0;  // character spacing, unscaled text-space units
    double tw = 0;  // word spacing, unscaled text-space units
    double tz = 1;  // horizontal scaling as a factor (Tz operand / 100)
    double tl = 0;  // leading
    double ts = 0;  // text rise
    std::int64_t renderMode = 0;

    static Graphics initial() { return Graphics{}; }
    // Render modes 3 and 7 paint nothing.
    bool invisible() const { return renderMode == 3 || renderMode == 7; }
  };

  Graphics graphics;
  std::vector<Graphics> stack;  // last pushed last
  AffineTransform tm;
  AffineTransform tlm;

  // The state of a page before its first content stream.
  static RegionTextState initial() { return RegionTextState{}; }
  // The state a form starts from: the graphics where it is drawn, nothing saved, identity
  // text matrices.
  static RegionTextState forForm(const Graphics& graphics) {
    RegionTextState state;
    state.graphics = graphics;
    return state;
  }

  void save() { stack.push_back(graphics); }
  // Ignored when nothing is saved.
  void restore() {
    if (!stack.empty()) {
      graphics = std::move(stack.back());
      stack.pop_back();
    }
  }

  // A Tr operand as a render mode: truncated toward zero; a value that is not finite or lies
  // beyond the 64-bit range gives -1 (visible, like any mode but 3 and 7).
  static std::int64_t renderModeFrom(double operand);
};

}  // namespace velkano
