/*
 * Encodes small JPEG 2000 images in memory and checks what Jpeg2000Decoder makes of them, both as
 * a bare codestream and in the JP2 container. The decoder's second argument limits the size of the
 * decoded pixels, and refused input gives an empty optional.
 */
#include "platform/jpeg2000_decoder.h"

#include <gtest/gtest.h>
#include "support/jpeg2000_encoder.h"

#include <cstring>
#include <memory>
#include <string>

namespace velkano {
namespace {

// A lossless image whose samples step along x: (x * 8 + k * 30).
std::string encodeJ2K(int width, int height, int comps, bool jp2, bool alphaLast) {
  return testing::encodeJpeg2000(
      width, height, comps, [](int x, int, int k) { return x * 8 + k * 30; }, jp2, alphaLast);
}

TEST(Jpeg2000DecoderTest, DecodesCodestreamAndJP2) {
  for (bool jp2 : {false, true}) {
    std::string data = encodeJ2K(16, 8, 3, jp2, false);
    ASSERT_FALSE(data.empty());
    std::optional<Jpeg2000Image> image = Jpeg2000Decoder::decode(data, 1 << 20);
    ASSERT_TRUE(image) << jp2;
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    EXPECT_EQ(image->components, 3);
    EXPECT_FALSE(image->hadAlpha);
    ASSERT_EQ(image->pixels.size(), 16u * 8 * 3);
    // Samples are interleaved, so index 16 is component 1 of pixel 5 in the first row: 5 * 8 + 30
    // = 70.
    EXPECT_EQ(image->pixels[3 * 5 + 1], 5 * 8 + 30);  // lossless
  }
}

TEST(Jpeg2000DecoderTest, ReportsAlphaAndLeavesItOut) {
  std::string data = encodeJ2K(8, 8, 4, true, true);
  ASSERT_FALSE(data.empty());
  std::optional<Jpeg2000Image> image = Jpeg2000Decoder::decode(data, 1 << 20);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->hadAlpha);
  // Four components went in; the alpha one is reported by the flag and is not counted here.
  EXPECT_EQ(image->components, 3);
}

TEST(Jpeg2000DecoderTest, RefusesGarbageTruncationAndOversize) {
  std::string data = encodeJ2K(16, 16, 1, false, false);
  // One component of 16 by 16 needs 256 bytes. A limit of exactly that is accepted, and one byte
  // less is refused.
  EXPECT_TRUE(Jpeg2000Decoder::decode(data, 256));
  EXPECT_FALSE(Jpeg2000Decoder::decode(data, 255));
  EXPECT_FALSE(Jpeg2000Decoder::decode(data.substr(0, data.size() / 3), 1 << 20));
  // The first four bytes are the genuine start of a codestream, so the refusal has to come from
  // what follows them.
  EXPECT_FALSE(Jpeg2000Decoder::decode("\xFF\x4F\xFF\x51garbage", 1 << 20));
  EXPECT_FALSE(Jpeg2000Decoder::decode("", 1 << 20));
}

}  // namespace
}  // namespace velkano
