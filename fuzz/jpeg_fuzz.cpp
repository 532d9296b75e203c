// JPEG data through the decoder. Input: one option byte (the /ColorTransform override: 0
// none, 1 "0", 2 "1", the rest none), then the JPEG data. Checks the decoded picture's
// shape against its pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/jpeg_codec.h"

namespace {

// Far below the image redactor's ceiling, so that single runs stay short.
constexpr std::size_t kMaxPixelBytes = std::size_t{1} << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velkano::JpegCodec;
  velkano::fuzz::Input input(data, size);
  unsigned char option = input.take();
  std::optional<int> transform;
  if (option % 4 == 1 || option % 4 == 2) {
    transform = option % 4 - 1;
  }
  std::optional<velkano::JpegImage> image =
      JpegCodec::decode(input.rest(), transform, kMaxPixelBytes);
  if (image) {
    velkano::fuzz::check(image->components == velkano::jpegComponents(image->stored),
                         "components match the stored space");
    velkano::fuzz::check(
        image->width > 0 && image->height > 0 &&
            image->pixels.size() == static_cast<std::size_t>(image->width) *
                                        static_cast<std::size_t>(image->height) *
                                        static_cast<std::size_t>(image->components),
        "pixels fill the picture");
    velkano::fuzz::check(image->pixels.size() <= kMaxPixelBytes, "pixels within the bound");
  }
  return 0;
}
