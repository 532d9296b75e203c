/*
 * Maps a pixel check's box source to its record string; values outside the enum give text_layer.
 */
#include "raster/pixel_check.h"

namespace velkano {

std::string_view rawValue(PixelBoxSource source) {
  switch (source) {
    case PixelBoxSource::textLayer:
      return "text_layer";
    case PixelBoxSource::userRegion:
      return "user_region";
  }
  return "text_layer";
}

}  // namespace velkano
