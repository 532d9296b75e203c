#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/jpeg_codec.h"
#include "support/external_tools.h"

namespace velkano::testing {

// A page-sized gray rendering (one byte per pixel, rows top down).
using GrayRender = GrayImage;

// Page 1 rendered by poppler at 72 dpi in gray, so one pixel is one point; absent on failure.
std::optional<GrayRender> renderGray(const std::filesystem::path& pdf);

// Pixels of an image: component k of pixel (x, y).
using PixelFunction = std::function<std::uint8_t(int x, int y, int k)>;
std::vector<std::uint8_t> makePixels(int width, int height, int components, PixelFunction f);

std::string jpegOf(int width,
                   int height,
                   JpegStoredSpace stored,
                   PixelFunction f,
                   int quality = 90);

// A lossless JPEG 2000 codestream of 8-bit components; with `alphaLast` a JP2 file whose last
// component is declared alpha.
std::string jpeg2000Of(int width,
                       int height,
                       int components,
                       PixelFunction f,
                       bool alphaLast = false);

// A one-page 612 x 792 document drawing /Im0 (object `image`, given by its dictionary entries
// and data) with "q <placement> cm /Im0 Do Q". `extraObjects` are added first, numbered
// 1, 2, ... so the image dictionary can refer to them.
std::string imagePage(const std::string& imageEntries,
                      const std::string& imageData,
                      const std::string& placement,
                      const std::vector<std::pair<std::string, std::string>>& extraStreams = {});

}  // namespace velkano::testing
