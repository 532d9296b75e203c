#pragma once

#include <functional>
#include <string>

namespace velkano::testing {

// Sample value (0-255) of component k at pixel (x, y).
using SampleFunction = std::function<int(int x, int y, int k)>;

// A losslessly coded JPEG 2000 image of 8-bit components (gray below three components, else
// sRGB): a raw codestream, or a JP2 file when `jp2` is set or the last component is declared
// alpha. "" when OpenJPEG fails.
std::string encodeJpeg2000(int width,
                           int height,
                           int components,
                           const SampleFunction& sample,
                           bool jp2,
                           bool alphaLast);

}  // namespace velkano::testing
