// JPEG 2000 data (a JP2 file or a raw codestream) through the decoder. Checks the decoded
// picture's shape against its pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/jpeg2000_decoder.h"

namespace {

// Far below the image redactor's ceiling, so that single runs stay short: OpenJPEG is not
// instrumented, and a large picture (many tiles) takes seconds without reaching more of ours.
constexpr std::size_t kMaxPixelBytes = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velkano::Jpeg2000Decoder;
  velkano::fuzz::Input input(data, size);
  std::optional<velkano::Jpeg2000Image> image =
      Jpeg2000Decoder::decode(input.rest(), kMaxPixelBytes);
  if (image) {
    velkano::fuzz::check(image->components == 1 || image->components == 3 || image->components == 4,
                         "1, 3 or 4 colour components");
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
