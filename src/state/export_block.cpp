/*
 * Makes block causes that carry a check's own reason text and turns a cause of either sort into a
 * fragment for a status sentence.
 */
#include "state/export_block.h"

#include <algorithm>

namespace velkano {

ExportBlockCause ExportBlockCause::other(std::string text) {
  ExportBlockCause cause(Kind::other);
  cause.text_ = std::move(text);
  return cause;
}

std::string ExportBlockCause::reasonText() const {
  switch (kind_) {
    case Kind::textLayerMisaligned:
      return "the hidden text layer and the visible image do not line up";
    case Kind::userRegionTooSmall:
      return "the drawn region did not cover all of the visible content";
    case Kind::appliedAreaTooSmall:
      return "the area that was applied was too small for the visible content";
    case Kind::rasterNotReached:
      return "the removal never reached the page pixels";
    case Kind::pageRenderFailed:
      return "the page could not be rendered for a pixel comparison";
    case Kind::geometryUnusable:
      return "no usable hit-box geometry was found";
    case Kind::other:
      break;
  }
  // Only Kind::other gets here. Underscores become spaces in a copy, so "ink_remains" reads "ink
  // remains" while text() still returns the code; an empty text gives an empty fragment.
  std::string text = text_;
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

}  // namespace velkano
