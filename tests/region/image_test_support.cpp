/*
 * Makes the inputs for image tests and renders the results. A pixel function is sampled into a
 * buffer or an encoded image, imagePage wraps such data in a one-page document, and renderGray
 * turns a finished file back into pixels to compare.
 */
#include "image_test_support.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/jpeg2000_encoder.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

std::string jpeg2000Of(int width, int height, int components, PixelFunction f, bool alphaLast) {
  return encodeJpeg2000(
      width, height, components, [&f](int x, int y, int k) { return f(x, y, k); }, false,
      alphaLast);
}

std::optional<GrayRender> renderGray(const std::filesystem::path& pdf) {
  GrayImage image = popplerGray(pdf, 0, 72);
  if (!image.valid()) {
    return std::nullopt;
  }
  return image;
}

std::vector<std::uint8_t> makePixels(int width, int height, int components, PixelFunction f) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < components; ++k) {
        // Components are interleaved and rows run from the top, so component k of pixel (x, y)
        // lies at (y * width + x) * components + k.
        pixels.push_back(f(x, y, k));
      }
    }
  }
  return pixels;
}

std::string jpegOf(int width, int height, JpegStoredSpace stored, PixelFunction f, int quality) {
  // The result is dereferenced unchecked, so callers must pass a size and quality that the codec
  // accepts.
  return *JpegCodec::encode(makePixels(width, height, jpegComponents(stored), f), width, height,
                            stored, quality);
}

std::string imagePage(const std::string& imageEntries,
                      const std::string& imageData,
                      const std::string& placement,
                      const std::vector<std::pair<std::string, std::string>>& extraStreams) {
  PdfBuilder b;
  // Added before anything else so that their numbers do not depend on the rest: with two of them
  // the image becomes object 3.
  for (const auto& [entries, data] : extraStreams) {
    b.addStream(entries, data);
  }
  int image = b.addStream("/Type /XObject /Subtype /Image " + imageEntries, imageData);
  int content = b.addStream("", "q " + placement + " cm /Im0 Do Q");
  int page = b.reserve();
  int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                  " /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
                  PdfBuilder::ref(image) + " >> >> /Contents " + PdfBuilder::ref(content) + " >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
  return b.build(catalog);
}

}  // namespace velkano::testing
