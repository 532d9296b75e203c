/*
 * Decodes JPEG 2000 data held in memory into interleaved 8-bit pixels through OpenJPEG. Callbacks
 * feed the library from a reader that borrows the caller's bytes, and the header is read first so
 * that the size can be checked before the samples are decoded. Alpha channels are then set aside;
 * the other components are sampled on the full image grid, scaled to 0...255, converted to RGB
 * when flagged as YCC, and rounded.
 */
#include "platform/jpeg2000_decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velkano {

namespace {

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The bytes being read and the read position; the stream only borrows it.
struct MemoryReader {
  std::string_view data;
  std::size_t position = 0;
};

// At the end of the data the answer is -1 cast to the unsigned size type, which OpenJPEG takes as
// end of stream.
OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  std::size_t left = reader->data.size() - reader->position;
  if (left == 0) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::size_t n = std::min<std::size_t>(count, left);
  std::memcpy(buffer, reader->data.data() + reader->position, n);
  reader->position += n;
  return n;
}

// Stops at the end of the data, so position never passes data.size() and the subtraction here and
// in readBytes cannot wrap.
OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  if (count < 0) {
    return -1;
  }
  std::size_t left = reader->data.size() - reader->position;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), left);
  reader->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL seekTo(OPJ_OFF_T offset, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  if (offset < 0 || static_cast<std::uint64_t>(offset) > reader->data.size()) {
    return OPJ_FALSE;
  }
  reader->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

bool isCodestream(std::string_view data) {
  // The casts matter: where plain char is signed, a byte 0xFF reads as -1 and would not equal
  // 0xFF.
  return data.size() >= 4 && static_cast<unsigned char>(data[0]) == 0xFF &&
         static_cast<unsigned char>(data[1]) == 0x4F &&
         static_cast<unsigned char>(data[2]) == 0xFF && static_cast<unsigned char>(data[3]) == 0x51;
}

// One component sample at image pixel (x, y), scaled to 0...255.
double sampleAt(const opj_image_comp_t& comp,
                std::int64_t x,
                std::int64_t y,
                std::int64_t width,
                std::int64_t height) {
  // Integer division maps the pixel to a sample: with width 5 and comp.w 3, x = 4 gives 4 * 3 / 5
  // = 2, the last column. comp.w is unsigned, so decode refuses 0 before comp.w - 1 can wrap.
  std::int64_t cx = std::min<std::int64_t>(x * comp.w / width, comp.w - 1);
  std::int64_t cy = std::min<std::int64_t>(y * comp.h / height, comp.h - 1);
  double v = comp.data[cy * static_cast<std::int64_t>(comp.w) + cx];
  // Signed samples move up by half their range: with 8 bits, -128 becomes 0.
  if (comp.sgnd) {
    v += std::ldexp(1.0, static_cast<int>(comp.prec) - 1);
  }
  // 12 bits give max = 4095, so a sample of 2048 becomes about 127.5. Precision 0 would make max
  // 0; decode refuses it beforehand.
  double max = std::ldexp(1.0, static_cast<int>(comp.prec)) - 1;
  return std::clamp(v * 255.0 / max, 0.0, 255.0);
}

std::uint8_t byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

std::optional<Jpeg2000Image> Jpeg2000Decoder::decode(std::string_view data,
                                                     std::size_t maxPixelBytes) {
  if (data.size() < 4) {
    return std::nullopt;
  }
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(
      opj_create_decompress(isCodestream(data) ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) {
    return std::nullopt;
  }
  opj_set_error_handler(codec.get(), quiet, nullptr);
  opj_set_warning_handler(codec.get(), quiet, nullptr);
  opj_set_info_handler(codec.get(), quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) {
    return std::nullopt;
  }
  // Declared before the stream so that it outlives it. It sits on the stack, hence no free
  // function is passed with it below.
  MemoryReader reader{data, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(65536, OPJ_TRUE));
  if (!stream) {
    return std::nullopt;
  }
  opj_stream_set_user_data(stream.get(), &reader, nullptr);
  opj_stream_set_user_data_length(stream.get(), data.size());
  opj_stream_set_read_function(stream.get(), readBytes);
  opj_stream_set_skip_function(stream.get(), skipBytes);
  opj_stream_set_seek_function(stream.get(), seekTo);

  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    return std::nullopt;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
  Jpeg2000Image out;
  // x1 is widened first, so reversed bounds give a negative width that the next test refuses, not
  // a huge unsigned one.
  out.width = static_cast<std::int64_t>(image->x1) - image->x0;
  out.height = static_cast<std::int64_t>(image->y1) - image->y0;
  // Dividing the limit avoids an overflowing product: 100 pixels of 4 components are 400 bytes a
  // row, and with 50 rows a limit of 20000 passes (400) while 19999 fails (399). Alpha channels
  // count here too.
  if (out.width < 1 || out.height < 1 || image->numcomps < 1 ||
      static_cast<std::size_t>(out.width) * image->numcomps >
          maxPixelBytes / static_cast<std::size_t>(out.height)) {
    return std::nullopt;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    return std::nullopt;
  }
  // Channel definitions (and so the alpha flags) are applied while decoding.
  std::vector<int> colour;
  for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
    if (image->comps[i].alpha != 0) {
      out.hadAlpha = true;
    } else {
      colour.push_back(static_cast<int>(i));
    }
  }
  if (colour.empty() || colour.size() == 2 || colour.size() > 4) {
    return std::nullopt;  // gray with something else, or more inks than CMYK
  }
  out.components = static_cast<int>(colour.size());
  std::size_t rowBytes = static_cast<std::size_t>(out.width) * colour.size();
  for (int index : colour) {
    const opj_image_comp_t& comp = image->comps[index];
    if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.prec < 1 || comp.prec > 31) {
      return std::nullopt;
    }
  }
  bool ycc = image->color_space == OPJ_CLRSPC_SYCC && colour.size() == 3;
  out.pixels.resize(rowBytes * static_cast<std::size_t>(out.height));
  std::size_t at = 0;
  for (std::int64_t y = 0; y < out.height; ++y) {
    for (std::int64_t x = 0; x < out.width; ++x) {
      double v[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < colour.size(); ++k) {
        v[k] = sampleAt(image->comps[colour[k]], x, y, out.width, out.height);
      }
      if (ycc) {
        // Chroma is centred on 128. For example (100, 128, 228) has cr = 100 and gives about
        // (240.2, 28.6, 100), stored as 240, 29, 100. Results may leave 0...255, and byte() clamps
        // them.
        double cb = v[1] - 128, cr = v[2] - 128;
        double r = v[0] + 1.402 * cr;
        double g = v[0] - 0.344136 * cb - 0.714136 * cr;
        double b = v[0] + 1.772 * cb;
        v[0] = r;
        v[1] = g;
        v[2] = b;
      }
      for (std::size_t k = 0; k < colour.size(); ++k) {
        out.pixels[at++] = byte(v[k]);
      }
    }
  }
  return out;
}

}  // namespace velkano
