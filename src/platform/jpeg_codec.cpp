/*
 * Converts between JPEG data and interleaved 8-bit pixels through libjpeg, with both ends in
 * memory. One mapping names the colour space inside the file and another the space of the pixels
 * handed in or out; the library converts between the two. Each direction keeps its library state
 * in an owner object whose destructor cleans up, so the function bodies can return early or throw.
 * A JpegFailure raised inside their try blocks ends as an absent result.
 */
#include "platform/jpeg_codec.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdlib>
#include <limits>

namespace velkano {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. Ours throws this,
// and the wrappers below catch it; the library is built with unwind tables.
struct JpegFailure {};

[[noreturn]] void throwOnError(j_common_ptr) {
  throw JpegFailure{};
}
// Keeps library messages off stderr. Warnings do not go through error_exit, so data the library
// can recover from still decodes.
void ignoreMessage(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so our two handlers must be set after it. The standard
// error_exit would end the process.
void installErrorManager(jpeg_error_mgr& err) {
  jpeg_std_error(&err);
  err.error_exit = throwOnError;
  err.output_message = ignoreMessage;
}

class Decompressor {
 public:
  // The error manager must be in place before the create call, which already reports its own
  // failures through it.
  Decompressor() {
    installErrorManager(err_);
    info_.err = &err_;
    jpeg_create_decompress(&info_);
  }
  ~Decompressor() { jpeg_destroy_decompress(&info_); }
  // info_.err points at this object's own err_, so a copy would point into the original.
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  jpeg_decompress_struct& get() { return info_; }

 private:
  jpeg_error_mgr err_{};
  jpeg_decompress_struct info_{};
};

class Compressor {
 public:
  Compressor() {
    installErrorManager(err_);
    info_.err = &err_;
    jpeg_create_compress(&info_);
  }
  ~Compressor() {
    jpeg_destroy_compress(&info_);
    // The library allocates this buffer with malloc, hence free and not delete.
    std::free(buffer_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  jpeg_compress_struct& get() { return info_; }
  unsigned char** buffer() { return &buffer_; }
  unsigned long* size() { return &size_; }
  // Copies the output, so the string outlives this object. Call it only after
  // jpeg_finish_compress, which settles the buffer pointer and size.
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(buffer_), size_); }

 private:
  jpeg_error_mgr err_{};
  jpeg_compress_struct info_{};
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

J_COLOR_SPACE libraryStored(JpegStoredSpace space) {
  switch (space) {
    case JpegStoredSpace::grayscale:
      return JCS_GRAYSCALE;
    case JpegStoredSpace::ycbcr:
      return JCS_YCbCr;
    case JpegStoredSpace::rgb:
      return JCS_RGB;
    case JpegStoredSpace::cmyk:
      return JCS_CMYK;
    case JpegStoredSpace::ycck:
      return JCS_YCCK;
  }
  return JCS_UNKNOWN;
}

// The colour space of the pixels outside the file: decode uses it for output and encode for input.
// ycbcr pairs with RGB and ycck with CMYK, which is what makes the library apply the transform.
J_COLOR_SPACE libraryInput(JpegStoredSpace space) {
  switch (jpegComponents(space)) {
    case 1:
      return JCS_GRAYSCALE;
    case 3:
      return JCS_RGB;
    default:
      return JCS_CMYK;
  }
}

// The stored space after any /ColorTransform override, or absent for other layouts.
std::optional<JpegStoredSpace> storedSpace(const jpeg_decompress_struct& info,
                                           std::optional<int> colorTransform) {
  // Any non-zero override asks for the transform. With three components 0 gives rgb and 1 gives
  // ycbcr; a single component ignores it.
  bool transform = colorTransform.has_value() && *colorTransform != 0;
  switch (info.num_components) {
    case 1:
      return JpegStoredSpace::grayscale;
    case 3:
      if (colorTransform) {
        return transform ? JpegStoredSpace::ycbcr : JpegStoredSpace::rgb;
      }
      // Without an override the library's own finding decides, and whatever it does not call RGB
      // is read as YCbCr.
      return info.jpeg_color_space == JCS_RGB ? JpegStoredSpace::rgb : JpegStoredSpace::ycbcr;
    case 4:
      if (colorTransform) {
        return transform ? JpegStoredSpace::ycck : JpegStoredSpace::cmyk;
      }
      return info.jpeg_color_space == JCS_YCCK ? JpegStoredSpace::ycck : JpegStoredSpace::cmyk;
    default:
      return std::nullopt;
  }
}

}  // namespace

int jpegComponents(JpegStoredSpace space) {
  switch (space) {
    case JpegStoredSpace::grayscale:
      return 1;
    case JpegStoredSpace::ycbcr:
    case JpegStoredSpace::rgb:
      return 3;
    case JpegStoredSpace::cmyk:
    case JpegStoredSpace::ycck:
      return 4;
  }
  return 0;
}

std::optional<JpegImage> JpegCodec::decode(std::string_view data,
                                           std::optional<int> colorTransform,
                                           std::size_t maxPixelBytes) {
  // jpeg_mem_src takes an unsigned long, which is narrower than size_t on some platforms.
  if (data.empty() || data.size() > std::numeric_limits<unsigned long>::max()) {
    return std::nullopt;
  }
  Decompressor owner;
  jpeg_decompress_struct& info = owner.get();
  try {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
      return std::nullopt;
    }
    std::optional<JpegStoredSpace> stored = storedSpace(info, colorTransform);
    if (!stored) {
      return std::nullopt;
    }
    // These must be set after jpeg_read_header, which fills in its own defaults, and before
    // jpeg_start_decompress, which picks the converters from them.
    info.jpeg_color_space = libraryStored(*stored);
    info.out_color_space = libraryInput(*stored);
    JpegImage image;
    image.width = info.image_width;
    image.height = info.image_height;
    image.components = jpegComponents(*stored);
    image.stored = *stored;
    std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.components;
    // Checked before the pixel buffer is made, and by division so the product cannot overflow:
    // 1000 RGB pixels are 3000 bytes a row, so 10 rows need a limit of at least 30000.
    if (image.width < 1 || image.height < 1 ||
        rowBytes > maxPixelBytes / static_cast<std::size_t>(image.height)) {
      return std::nullopt;
    }
    jpeg_start_decompress(&info);
    // The rows below are spaced by rowBytes from the header's numbers. If the library's output
    // were larger, it would write past them.
    if (info.output_components != image.components ||
        static_cast<std::int64_t>(info.output_width) != image.width ||
        static_cast<std::int64_t>(info.output_height) != image.height) {
      return std::nullopt;
    }
    image.pixels.resize(rowBytes * static_cast<std::size_t>(image.height));
    // The library advances output_scanline with each row read, so it serves as both loop counter
    // and row index.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = image.pixels.data() + rowBytes * info.output_scanline;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) {
        return std::nullopt;
      }
    }
    jpeg_finish_decompress(&info);
    return image;
  } catch (const JpegFailure&) {
    return std::nullopt;
  }
}

std::optional<std::string> JpegCodec::encode(const std::vector<std::uint8_t>& pixels,
                                             std::int64_t width,
                                             std::int64_t height,
                                             JpegStoredSpace stored,
                                             int quality) {
  constexpr std::int64_t kMaxSide = JPEG_MAX_DIMENSION;
  int components = jpegComponents(stored);
  // The sides are bounded first, so the product fits 64 bits. A 2 x 2 RGB image needs 12 bytes; a
  // longer buffer is accepted and the rest ignored.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
              static_cast<std::uint64_t>(components) >
          pixels.size()) {
    return std::nullopt;
  }
  Compressor owner;
  jpeg_compress_struct& info = owner.get();
  try {
    jpeg_mem_dest(&info, owner.buffer(), owner.size());
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = libraryInput(stored);
    // The defaults depend on in_color_space, so that comes first. They also choose a stored space
    // and a quality, so the two calls after this one must follow it to take effect.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, libraryStored(stored));
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    while (info.next_scanline < info.image_height) {
      // The library's row type is not const, but compression only reads the row.
      JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + rowBytes * info.next_scanline);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return owner.bytes();
  } catch (const JpegFailure&) {
    return std::nullopt;
  }
}

}  // namespace velkano
