// Writes the seeds of the JPEG and JPEG 2000 targets: a gray picture taken out of a fixture
// (8-bit samples, rows top down) coded in every stored space and layout the decoders take,
// with the encoders the tests use.
//
//   velkano_fuzz_seeds SAMPLES WIDTH HEIGHT JPEG_DIR JPEG2000_DIR
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jpeg_codec.h"
#include "support/jpeg2000_encoder.h"

namespace {

using velkano::JpegStoredSpace;

// The whole text must be a positive decimal int: "12x" stops before the end, "0" fails the last
// test, and a value too large for int sets ec. On a false return `out` may still have been
// changed, as with "-3".
bool number(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

// Truncation lets a later run replace a seed of the same name, and binary mode keeps the coded
// bytes unaltered.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  // argc is tested first, so argv[2] and argv[3] are read only when they exist. Wrong usage exits
  // with 2, later failures with 1.
  if (argc != 6 || !number(argv[2], width) || !number(argv[3], height)) {
    std::fprintf(stderr, "usage: velkano_fuzz_seeds SAMPLES WIDTH HEIGHT JPEG_DIR JPEG2000_DIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string gray((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Also catches a SAMPLES file that cannot be opened: it reads as empty, while width times height
  // is at least 1.
  if (gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    std::fprintf(stderr, "velkano_fuzz_seeds: %s does not hold %d x %d samples\n", argv[1], width,
                 height);
    return 1;
  }
  // Component k of pixel (x, y): the gray value, shifted per component so colours differ.
  auto sample = [&](int x, int y, int k) {
    // Through unsigned char a sample above 127 stays positive where char is signed, so the
    // remainder below lies in 0 to 255. For example, v = 200 and k = 2 give 280 % 256 = 24.
    auto v = static_cast<unsigned char>(gray[static_cast<std::size_t>(y * width + x)]);
    return (v + 40 * k) % 256;
  };
  std::filesystem::path jpegDir = argv[4];
  std::filesystem::path jpeg2000Dir = argv[5];
  // The output streams do not create missing directories; one that already exists is no error
  // here.
  std::filesystem::create_directories(jpegDir);
  std::filesystem::create_directories(jpeg2000Dir);

  struct JpegSeed {
    const char* name;
    JpegStoredSpace stored;
    char option;  // the target's /ColorTransform option byte
  };
  for (JpegSeed seed :
       {JpegSeed{"gray", JpegStoredSpace::grayscale, 0},
        JpegSeed{"ycbcr", JpegStoredSpace::ycbcr, 0},
        JpegSeed{"ycbcr_transform_1", JpegStoredSpace::ycbcr, 2},
        JpegSeed{"rgb", JpegStoredSpace::rgb, 0},
        JpegSeed{"rgb_transform_0", JpegStoredSpace::rgb, 1},
        JpegSeed{"cmyk", JpegStoredSpace::cmyk, 0}, JpegSeed{"ycck", JpegStoredSpace::ycck, 0}}) {
    int components = velkano::jpegComponents(seed.stored);
    std::vector<std::uint8_t> pixels;
    // Components are interleaved pixel by pixel, rows top down: a 2 x 1 picture with three
    // components gives six bytes, the first pixel's three before the second's.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int k = 0; k < components; ++k) {
          pixels.push_back(static_cast<std::uint8_t>(sample(x, y, k)));
        }
      }
    }
    std::optional<std::string> jpeg =
        velkano::JpegCodec::encode(pixels, width, height, seed.stored, 90);
    // The count-and-character constructor keeps an option of 0 as a real byte, which a C string
    // would drop. The JPEG data therefore starts at the file's second byte.
    if (!jpeg || !writeFile(jpegDir / (std::string(seed.name) + ".seed"),
                            std::string(1, seed.option) + *jpeg)) {
      std::fprintf(stderr, "velkano_fuzz_seeds: JPEG %s failed\n", seed.name);
      return 1;
    }
  }

  struct Jpeg2000Seed {
    const char* name;
    int components;
    bool jp2;
    bool alphaLast;
  };
  // The component count includes alpha, so "cmyk" and "rgb_alpha_jp2" both have 4 and differ only
  // in their flags.
  for (Jpeg2000Seed seed :
       {Jpeg2000Seed{"gray", 1, false, false}, Jpeg2000Seed{"gray_jp2", 1, true, false},
        Jpeg2000Seed{"rgb", 3, false, false}, Jpeg2000Seed{"rgb_jp2", 3, true, false},
        Jpeg2000Seed{"cmyk", 4, false, false}, Jpeg2000Seed{"gray_alpha_jp2", 2, true, true},
        Jpeg2000Seed{"rgb_alpha_jp2", 4, true, true}}) {
    // The encoder gets `sample` itself rather than a pixel buffer. No option byte goes in front,
    // since the JPEG 2000 target decodes its input from the first byte.
    std::string coded = velkano::testing::encodeJpeg2000(width, height, seed.components, sample,
                                                         seed.jp2, seed.alphaLast);
    if (coded.empty() || !writeFile(jpeg2000Dir / (std::string(seed.name) + ".seed"), coded)) {
      std::fprintf(stderr, "velkano_fuzz_seeds: JPEG 2000 %s failed\n", seed.name);
      return 1;
    }
  }
  return 0;
}
