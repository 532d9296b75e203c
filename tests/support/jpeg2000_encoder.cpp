/*
 * Encodes an image, given as a function of position and component, with OpenJPEG and returns the
 * bytes. The samples are copied into an OpenJPEG image, and the codec writes through three
 * callbacks that share one Writer, a growing buffer with a current position. Starting, encoding
 * and ending must succeed in that order, or the result is empty.
 */
#include "support/jpeg2000_encoder.h"

#include <openjpeg.h>

#include <cstring>
#include <vector>

namespace velkano::testing {

namespace {

// An in-memory file for the encoder; the JP2 writer seeks back to fill in box sizes.
struct Writer {
  std::string bytes;
  std::size_t position = 0;
};
OPJ_SIZE_T writeBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* w = static_cast<Writer*>(user);
  // The buffer grows only when the write passes its end, so a write after a seek back overwrites
  // in place and keeps what follows.
  if (w->bytes.size() < w->position + count) {
    w->bytes.resize(w->position + count);
  }
  std::memcpy(w->bytes.data() + w->position, buffer, count);
  w->position += count;
  return count;
}
OPJ_OFF_T skipWrite(OPJ_OFF_T count, void* user) {
  // Only the position moves; if it passes the end, the next write fills the gap with zero bytes.
  static_cast<Writer*>(user)->position += static_cast<std::size_t>(count);
  return count;
}
OPJ_BOOL seekWrite(OPJ_OFF_T offset, void* user) {
  static_cast<Writer*>(user)->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

}  // namespace

std::string encodeJpeg2000(int width,
                           int height,
                           int components,
                           const SampleFunction& sample,
                           bool jp2,
                           bool alphaLast) {
  std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(components));
  for (auto& p : parms) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(width);
    p.h = static_cast<OPJ_UINT32>(height);
    p.prec = 8;
  }
  OPJ_COLOR_SPACE space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components), parms.data(), space);
  // The encoder takes the image's extent from these corners, not from the component sizes set
  // above.
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  for (int k = 0; k < components; ++k) {
    for (int i = 0; i < width * height; ++i) {
      image->comps[k].data[i] = sample(i % width, i / width, k);
    }
  }
  if (alphaLast) {
    image->comps[components - 1].alpha = 1;
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  // Rate 0 puts no size limit on the single layer; with the default reversible transform that
  // keeps the coding lossless.
  params.tcp_rates[0] = 0;
  params.cp_disto_alloc = 1;
  // Each further resolution halves the image, so three levels take 8 pixels down to 2; smaller
  // images get a single level.
  params.numresolution = (width >= 8 && height >= 8) ? 3 : 1;
  // Alpha forces the JP2 container, because a raw codestream has no place to declare a channel's
  // role.
  opj_codec_t* codec = opj_create_compress((jp2 || alphaLast) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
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

}  // namespace velkano::testing
