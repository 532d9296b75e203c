#include "platform/jpeg2000_decoder.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstring>
#include <memory>
#include <string>

namespace velkano {
namespace {

// An in-memory file the encoder writes into; the JP2 writer seeks back to fill in box sizes.
struct Writer {
  std::string bytes;
  std::size_t position = 0;
};
OPJ_SIZE_T writeBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* w = static_cast<Writer*>(user);
  if (w->bytes.size() < w->position + count) {
    w->bytes.resize(w->position + count);
  }
  std::memcpy(w->bytes.data() + w->position, buffer, count);
  w->position += count;
  return count;
}
OPJ_OFF_T skipWrite(OPJ_OFF_T count, void* user) {
  static_cast<Writer*>(user)->position += static_cast<std::size_t>(count);
  return count;
}
OPJ_BOOL seekWrite(OPJ_OFF_T offset, void* user) {
  static_cast<Writer*>(user)->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

// Encodes a losslessly coded codestream (or JP2) with the given 8-bit planes.
std::string encodeJ2K(int width,
                      int height,
                      int comps,
                      bool jp2,
                      bool alphaLast,
                      OPJ_COLOR_SPACE space) {
  std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(comps));
  for (auto& p : parms) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(width);
    p.h = static_cast<OPJ_UINT32>(height);
    p.prec = 8;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(comps), parms.data(), space);
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  for (int k = 0; k < comps; ++k) {
    for (int i = 0; i < width * height; ++i) {
      image->comps[k].data[i] = (i % width) * 8 + k * 30;
    }
  }
  if (alphaLast) {
    image->comps[comps - 1].alpha = 1;
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.tcp_rates[0] = 0;
  params.cp_disto_alloc = 1;
  params.numresolution = 2;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &params, image);
  Writer writer;
  opj_stream_t* stream = opj_stream_create(65536, OPJ_FALSE);
  opj_stream_set_user_data(stream, &writer, nullptr);
  opj_stream_set_write_function(stream, writeBytes);
  opj_stream_set_skip_function(stream, skipWrite);
  opj_stream_set_seek_function(stream, seekWrite);
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
            opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok ? writer.bytes : std::string();
}

TEST(Jpeg2000DecoderTest, DecodesCodestreamAndJP2) {
  for (bool jp2 : {false, true}) {
    std::string data = encodeJ2K(16, 8, 3, jp2, false, OPJ_CLRSPC_SRGB);
    ASSERT_FALSE(data.empty());
    std::optional<Jpeg2000Image> image = Jpeg2000Decoder::decode(data, 1 << 20);
    ASSERT_TRUE(image) << jp2;
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    EXPECT_EQ(image->components, 3);
    EXPECT_FALSE(image->hadAlpha);
    ASSERT_EQ(image->pixels.size(), 16u * 8 * 3);
    EXPECT_EQ(image->pixels[3 * 5 + 1], 5 * 8 + 30);  // lossless
  }
}

TEST(Jpeg2000DecoderTest, ReportsAlphaAndLeavesItOut) {
  std::string data = encodeJ2K(8, 8, 4, true, true, OPJ_CLRSPC_SRGB);
  ASSERT_FALSE(data.empty());
  std::optional<Jpeg2000Image> image = Jpeg2000Decoder::decode(data, 1 << 20);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->hadAlpha);
  EXPECT_EQ(image->components, 3);
}

TEST(Jpeg2000DecoderTest, RefusesGarbageTruncationAndOversize) {
  std::string data = encodeJ2K(16, 16, 1, false, false, OPJ_CLRSPC_GRAY);
  EXPECT_TRUE(Jpeg2000Decoder::decode(data, 256));
  EXPECT_FALSE(Jpeg2000Decoder::decode(data, 255));
  EXPECT_FALSE(Jpeg2000Decoder::decode(data.substr(0, data.size() / 3), 1 << 20));
  EXPECT_FALSE(Jpeg2000Decoder::decode("\xFF\x4F\xFF\x51garbage", 1 << 20));
  EXPECT_FALSE(Jpeg2000Decoder::decode("", 1 << 20));
}

}  // namespace
}  // namespace velkano
