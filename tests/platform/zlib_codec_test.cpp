/*
 * Round-trips data through the one-shot codec and the streaming deflater, whose output goes to a
 * sink callback. Inflation takes a size limit and gives nothing on damaged or oversized input.
 */
#include "platform/zlib_codec.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(ZlibCodecTest, RoundTripsAcrossChunks) {
  std::string data;
  for (int i = 0; i < 200000; ++i) {
    data.push_back(static_cast<char>((i * 7919) % 251));
  }
  std::optional<std::string> packed = ZlibCodec::deflate(data);
  ASSERT_TRUE(packed);
  EXPECT_EQ(static_cast<unsigned char>((*packed)[0]), 0x78);  // zlib header
  EXPECT_EQ(ZlibCodec::inflate(*packed, data.size()), data);
}

TEST(ZlibCodecTest, TruncatedCorruptOrOversizedGivesNothing) {
  std::string data(100000, 'a');
  std::string packed = *ZlibCodec::deflate(data);
  // Cuts off only the four-byte checksum at the end, so all the data is there and the stream must
  // still be refused.
  EXPECT_FALSE(ZlibCodec::inflate(packed.substr(0, packed.size() - 4), data.size()));
  EXPECT_FALSE(ZlibCodec::inflate("not zlib", data.size()));
  EXPECT_FALSE(ZlibCodec::inflate("", data.size()));
  // The limit is exact: 100000 bytes do not fit a limit of 99999.
  EXPECT_FALSE(ZlibCodec::inflate(packed, data.size() - 1));
  EXPECT_EQ(ZlibCodec::inflate(*ZlibCodec::deflate(""), 0), "");
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

TEST(ZlibDeflaterTest, PiecesMakeOneStreamThatInflatesBack) {
  std::string data;
  for (int i = 0; i < 300000; ++i) {
    data.push_back(static_cast<char>((i * 31) % 253));
  }
  for (int level : {1, 6}) {
    std::string packed;
    std::size_t calls = 0;
    ZlibDeflater deflater(level, [&](std::string_view bytes) {
      packed.append(bytes);
      ++calls;
      return true;
    });
    // 4099 does not divide 300000, so 73 full pieces are followed by one of 773 bytes, which
    // substr clamps.
    for (std::size_t at = 0; at < data.size(); at += 4099) {
      ASSERT_TRUE(deflater.write(std::string_view(data).substr(at, 4099)));
    }
    ASSERT_TRUE(deflater.finish());
    EXPECT_EQ(deflater.bytesOut(), packed.size());
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ZlibCodec::inflate(packed, data.size()), data) << "level " << level;
    EXPECT_FALSE(deflater.write("more"));
  }
}

TEST(ZlibDeflaterTest, EmptyInputAndRefusingSink) {
  std::string packed;
  ZlibDeflater empty(1, [&](std::string_view bytes) {
    packed.append(bytes);
    return true;
  });
  ASSERT_TRUE(empty.finish());
  EXPECT_EQ(ZlibCodec::inflate(packed, 0), "");

  ZlibDeflater refused(1, [](std::string_view) { return false; });
  std::string noise;
  for (int i = 0; i < 200000; ++i) {
    noise.push_back(static_cast<char>((i * 2654435761u) >> 13));
  }
  bool wrote = refused.write(noise);
  // The deflater may hold output back, so the sink's refusal can surface in write or only in
  // finish. Either way the failure sticks for the next finish.
  EXPECT_FALSE(wrote && refused.finish());
  EXPECT_FALSE(refused.finish());
}

}  // namespace
}  // namespace velkano
