/*
 * Encodes generated gradients with JpegCodec and decodes them again, to check the stored colour
 * space, the pixel values and the refusal of bad input. Both directions return an optional that is
 * empty on failure. Decoding also takes an optional colour transform, which overrides the one the
 * file implies, and a limit on the decoded bytes.
 */
#include "platform/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velkano {
namespace {

std::vector<std::uint8_t> gradient(std::int64_t width, std::int64_t height, int components) {
  std::vector<std::uint8_t> pixels;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      for (int k = 0; k < components; ++k) {
        // For the 48 by 32 round trip the largest value is 94 + 62 + 90 = 246, so nothing wraps
        // and the gradient stays smooth. At 64 by 64 with three components it does wrap, but that
        // test looks at sizes alone.
        pixels.push_back(static_cast<std::uint8_t>(x * 2 + y * 2 + k * 30));
      }
    }
  }
  return pixels;
}

// The component count has to fit the stored space, because the gradient is built from it and the
// decoded image is compared with it.
struct RoundTrip {
  JpegStoredSpace stored;
  int components;
};

class JpegRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(JpegRoundTripTest, KeepsStoredSpaceAndValuesWithinNoise) {
  RoundTrip c = GetParam();
  std::vector<std::uint8_t> pixels = gradient(48, 32, c.components);
  std::optional<std::string> bytes = JpegCodec::encode(pixels, 48, 32, c.stored, 95);
  ASSERT_TRUE(bytes);
  std::optional<JpegImage> image = JpegCodec::decode(*bytes, std::nullopt, 1 << 20);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 48);
  EXPECT_EQ(image->height, 32);
  EXPECT_EQ(image->components, c.components);
  EXPECT_EQ(image->stored, c.stored);
  ASSERT_EQ(image->pixels.size(), pixels.size());
  long worst = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // JPEG is lossy even at quality 95, so the largest difference of a single sample is held to a
    // bound instead of asking for equal bytes.
    worst = std::max(worst, std::labs(long{image->pixels[i]} - long{pixels[i]}));
  }
  EXPECT_LE(worst, 24);
}

INSTANTIATE_TEST_SUITE_P(Spaces,
                         JpegRoundTripTest,
                         ::testing::Values(RoundTrip{JpegStoredSpace::grayscale, 1},
                                           RoundTrip{JpegStoredSpace::ycbcr, 3},
                                           RoundTrip{JpegStoredSpace::rgb, 3},
                                           RoundTrip{JpegStoredSpace::cmyk, 4},
                                           RoundTrip{JpegStoredSpace::ycck, 4}));

TEST(JpegCodecTest, AdobeMarkerCarriesTheTransform) {
  std::vector<std::uint8_t> pixels = gradient(8, 8, 4);
  for (auto [space, transform] :
       {std::pair{JpegStoredSpace::cmyk, 0}, std::pair{JpegStoredSpace::ycck, 2}}) {
    std::string bytes = *JpegCodec::encode(pixels, 8, 8, space, 80);
    std::size_t at = bytes.find("Adobe");
    ASSERT_NE(at, std::string::npos);
    // "Adobe", version (2), flags0 (2), flags1 (2), transform (1).
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 11]), transform);
  }
}

TEST(JpegCodecTest, ColorTransformOverrideChangesTheStoredSpace) {
  std::string bytes = *JpegCodec::encode(gradient(8, 8, 3), 8, 8, JpegStoredSpace::ycbcr, 80);
  // The bytes are the same in both calls. Transform 0 makes the decoder take the three components
  // as RGB, 1 as YCbCr.
  EXPECT_EQ(JpegCodec::decode(bytes, 0, 1 << 20)->stored, JpegStoredSpace::rgb);
  EXPECT_EQ(JpegCodec::decode(bytes, 1, 1 << 20)->stored, JpegStoredSpace::ycbcr);
}

TEST(JpegCodecTest, BadDataAndOversizedImagesGiveNothing) {
  EXPECT_FALSE(JpegCodec::decode("", std::nullopt, 1 << 20));
  EXPECT_FALSE(JpegCodec::decode("\xFF\xD8\xFF\xE0 not a jpeg", std::nullopt, 1 << 20));
  std::string bytes = *JpegCodec::encode(gradient(64, 64, 3), 64, 64, JpegStoredSpace::ycbcr, 80);
  // The decoded size is 64 * 64 * 3 = 12288 bytes; a limit of 12287 refuses the image and 12288
  // accepts it.
  EXPECT_FALSE(JpegCodec::decode(bytes, std::nullopt, 64 * 64 * 3 - 1));
  EXPECT_TRUE(JpegCodec::decode(bytes, std::nullopt, 64 * 64 * 3));
  EXPECT_FALSE(JpegCodec::decode(bytes.substr(0, 40), std::nullopt, 1 << 20));
  // Too few pixels for the size asked.
  EXPECT_FALSE(JpegCodec::encode(gradient(4, 4, 1), 8, 8, JpegStoredSpace::grayscale, 80));
  // An empty buffer does match a width of 0, so the size itself has to be rejected.
  EXPECT_FALSE(JpegCodec::encode({}, 0, 8, JpegStoredSpace::grayscale, 80));
}

}  // namespace
}  // namespace velkano
