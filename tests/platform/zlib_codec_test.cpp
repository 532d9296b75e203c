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
  EXPECT_FALSE(ZlibCodec::inflate(packed.substr(0, packed.size() - 4), data.size()));
  EXPECT_FALSE(ZlibCodec::inflate("not zlib", data.size()));
  EXPECT_FALSE(ZlibCodec::inflate("", data.size()));
  EXPECT_FALSE(ZlibCodec::inflate(packed, data.size() - 1));
  EXPECT_EQ(ZlibCodec::inflate(*ZlibCodec::deflate(""), 0), "");
}

}  // namespace
}  // namespace velkano
