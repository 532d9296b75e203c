// The encoded path of the image redactor: JPEG and JPEG 2000 images are decoded, painted
// and written again as JPEG within a size bound.
#include <algorithm>
#include <cmath>

#include "platform/jpeg2000_decoder.h"
#include "region/image_samples.h"
#include "region/region_image_redactor.h"

namespace velkano {

namespace {

using Family = ImageSamples::Family;

// On a match, index becomes -1 when /Filter is a single name, or the position of the first match
// when it is an array. Without a match it keeps the caller's value, so read it only after a true
// answer.
bool filterListHolds(const QPDFDocument& doc,
                     ObjectHandle image,
                     std::string_view name,
                     std::int64_t* index) {
  OptHandle filter = doc.get(image, "/Filter");
  if (!filter) {
    return false;
  }
  if (doc.name(*filter) == name) {
    *index = -1;
    return true;
  }
  for (std::int64_t i = 0; doc.isArray(*filter) && i < doc.arrayCount(*filter); ++i) {
    OptHandle item = doc.arrayItem(*filter, i);
    if (item && doc.name(*item) == name) {
      *index = i;
      return true;
    }
  }
  return false;
}

// A /ColorTransform in the DCT filter's parameters overrides what the JPEG itself says.
std::optional<int> colorTransform(const QPDFDocument& doc, ObjectHandle image) {
  std::int64_t index = 0;
  OptHandle parms = doc.get(image, "/DecodeParms");
  // The position of /DCTDecode is needed because an array of /DecodeParms runs parallel to the
  // /Filter array. With /Filter [/FlateDecode /DCTDecode] the index is 1, and the second parameter
  // entry is read. An array beside a single filter name gives index -1 and therefore no override.
  if (!parms || !filterListHolds(doc, image, "/DCTDecode", &index)) {
    return std::nullopt;
  }
  if (doc.isArray(*parms)) {
    parms = index >= 0 ? doc.arrayItem(*parms, index) : std::nullopt;
  }
  OptHandle value = parms ? doc.get(*parms, "/ColorTransform") : std::nullopt;
  std::optional<double> number = value ? doc.number(*value) : std::nullopt;
  if (!number || !std::isfinite(*number)) {
    return std::nullopt;
  }
  // Any finite value other than zero counts as 1. An absent or unusable value was answered with
  // nullopt above, which is distinct from an explicit 0.
  return *number != 0 ? 1 : 0;
}

// Every component count other than 1 and 3 ends up as cmyk.
JpegStoredSpace storedFor(int components) {
  return components == 1   ? JpegStoredSpace::grayscale
         : components == 3 ? JpegStoredSpace::ycbcr
                           : JpegStoredSpace::cmyk;
}

// The decoded picture, or the failure text's detail.
ImageResult<JpegImage> decodeSource(const QPDFDocument& doc,
                                    ObjectHandle source,
                                    const Bytes& data,
                                    bool jpx) {
  if (!jpx) {
    std::optional<JpegImage> image =
        JpegCodec::decode(data, colorTransform(doc, source), RegionImageRedactor::maxImageBytes);
    if (!image) {
      return ImageRedactionFailure::decodeFailed("image_source");
    }
    return std::move(*image);
  }
  // Alpha kept inside the JPEG 2000 data would be lost by a JPEG copy: refused.
  OptHandle inData = doc.get(source, "/SMaskInData");
  std::optional<double> alpha = inData ? doc.number(*inData) : std::nullopt;
  // A missing, non-numeric or zero /SMaskInData lets decoding go on.
  if (alpha && *alpha != 0) {
    return ImageRedactionFailure::decodeFailed("image_source");
  }
  std::optional<Jpeg2000Image> image =
      Jpeg2000Decoder::decode(data, RegionImageRedactor::maxImageBytes);
  if (!image) {
    return ImageRedactionFailure::decodeFailed("image_source");
  }
  return JpegImage{image->width, image->height, image->components, storedFor(image->components),
                   std::move(image->pixels)};
}

// Nearest-neighbour resampling to the dictionary's size.
JpegImage resampled(const JpegImage& image, std::int64_t width, std::int64_t height) {
  JpegImage out{width, height, image.components, image.stored, {}};
  auto n = static_cast<std::size_t>(image.components);
  // The caller has already checked width * height * components for overflow and against
  // maxImageBytes, so these products stay in range.
  out.pixels.resize(static_cast<std::size_t>(width * height) * n);
  for (std::int64_t y = 0; y < height; ++y) {
    // Integer division rounds down, so sy stays below image.height. Stretching 4 rows to 6 reads
    // source rows 0, 0, 1, 2, 2, 3.
    std::int64_t sy = y * image.height / height;
    for (std::int64_t x = 0; x < width; ++x) {
      std::int64_t sx = x * image.width / width;
      auto from = static_cast<std::size_t>(sy * image.width + sx) * n;
      auto to = static_cast<std::size_t>(y * width + x) * n;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), n,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return out;
}

// The same picture in RGB, with the sample mapping applied.
JpegImage toRGB(const JpegImage& image, const ImageSamples::Mapping& m) {
  JpegImage out{image.width, image.height, 3, JpegStoredSpace::ycbcr, {}};
  auto n = static_cast<std::size_t>(image.components);
  std::size_t pixels = image.pixels.size() / n;
  out.pixels.reserve(pixels * 3);
  // Maps a sample byte from 0..255 onto its component's decode pair and clamps the result to 0..1.
  // With the inverted pair 1, 0 a sample of 51 gives 1 - 0.2 = 0.8.
  auto value = [&](std::size_t i, std::size_t k) {
    double d0 = m.decode[2 * k], d1 = m.decode[2 * k + 1];
    return std::clamp(d0 + image.pixels[i * n + k] / 255.0 * (d1 - d0), 0.0, 1.0);
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    double rgb[3];
    if (n == 4) {
      // Four components are read as inks: each colour is what its own ink leaves, scaled by what
      // black leaves. Ink 0.2 with black 0.5 gives 0.8 * 0.5 = 0.4, stored as 102.
      double k = 1 - value(i, 3);
      for (std::size_t c = 0; c < 3; ++c) {
        rgb[c] = (1 - value(i, c)) * k;
      }
    } else {
      // Only the first component is used here. Three-component pictures do not arrive, because
      // redactEncoded returns before converting them.
      rgb[0] = rgb[1] = rgb[2] = value(i, 0);
    }
    for (double c : rgb) {
      out.pixels.push_back(static_cast<std::uint8_t>(std::lround(c * 255)));
    }
  }
  return out;
}

// Expresses brightness v as one pixel of stored samples, using the mapping of the bitmap to be
// painted. A pixel built for one mapping must not be used on a bitmap with another, which is why
// the RGB retry builds its own.
std::vector<std::uint8_t> fillPixel(const ImageSamples::Mapping& m, double v) {
  std::vector<std::uint8_t> pixel;
  for (std::int64_t s :
       ImageSamples::samplesFor(m, ImageSamples::fillColour(m.family, v, 0), 255)) {
    pixel.push_back(static_cast<std::uint8_t>(s));
  }
  return pixel;
}

// Masks are gray whatever their component count. The colour space is consulted only to tell Lab
// from RGB, since both have three components.
Family familyOf(const QPDFDocument& doc, ObjectHandle source, int components, int role) {
  if (role != RegionImageRedactor::mainRole || components == 1) {
    return Family::gray;
  }
  OptHandle space = doc.get(source, "/ColorSpace");
  if (components == 3) {
    return space && ImageSamples::labRange(doc, *space) ? Family::lab : Family::rgb;
  }
  return Family::cmyk;
}

}  // namespace

// Overwrites pixels in place. The fill must hold exactly one byte per component of the bitmap;
// with any other length the bitmap is left as it was.
void RegionImageRedactor::paintRuns(JpegImage& bitmap,
                                    const std::vector<PixelRun>& runs,
                                    const std::vector<std::uint8_t>& fill) {
  auto n = static_cast<std::size_t>(bitmap.components);
  if (fill.size() != n) {
    return;
  }
  for (const PixelRun& run : runs) {
    // Each run grows by 16 pixels on all four sides and is then cut to the bitmap. The upper
    // bounds are exclusive, hence 17 for the rows: a run at y 100 with x0 40 and x1 50 fills
    // columns 24 to 65 and rows 84 to 116. Overlapping runs just write the same colour again.
    std::int64_t c0 = std::max<std::int64_t>(run.x0 - 16, 0);
    std::int64_t c1 = std::min<std::int64_t>(run.x1 + 16, bitmap.width);
    std::int64_t r0 = std::max<std::int64_t>(run.y - 16, 0);
    std::int64_t r1 = std::min<std::int64_t>(run.y + 17, bitmap.height);
    for (std::int64_t y = r0; y < r1; ++y) {
      for (std::int64_t x = c0; x < c1; ++x) {
        std::copy(fill.begin(), fill.end(),
                  bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(
                                              static_cast<std::size_t>(y * bitmap.width + x) * n));
      }
    }
  }
}

// Tries jpegQualities in list order and returns the first result within sizeBound, so that order
// decides which quality wins. With deflateAfter the bound applies to the deflated bytes, the form
// that is stored.
std::optional<Bytes> RegionImageRedactor::encodeJPEG(const JpegImage& bitmap,
                                                     std::size_t sizeBound,
                                                     bool deflateAfter) {
  for (double quality : jpegQualities) {
    // Rounding matters because a fraction such as 0.29 times 100 falls just below 29 in floating
    // point and would truncate to 28.
    std::optional<Bytes> bytes =
        JpegCodec::encode(bitmap.pixels, bitmap.width, bitmap.height, bitmap.stored,
                          static_cast<int>(std::lround(quality * 100)));
    // A failed encode only rules out this quality; the next one is still tried.
    if (!bytes) {
      continue;
    }
    if (deflateAfter) {
      bytes = deflate(*bytes);
      if (!bytes) {
        return std::nullopt;  // no deflated form to match the /Filter: an encode failure
      }
    }
    if (bytes->size() <= sizeBound) {
      return bytes;
    }
  }
  return std::nullopt;
}

// Every failure returns before the new stream is created, so a refused image adds no object to the
// document.
ImageResult<ObjectHandle> RegionImageRedactor::redactEncoded(QPDFDocument& doc,
                                                             ObjectHandle source,
                                                             const Bytes& data,
                                                             std::int64_t sourceSize,
                                                             std::int64_t width,
                                                             std::int64_t height,
                                                             const std::vector<PixelRun>& runs,
                                                             int role,
                                                             ImageFillColor fill,
                                                             bool wrapped) {
  std::int64_t ignored = 0;
  bool jpx = filterListHolds(doc, source, "/JPXDecode", &ignored);
  ImageResult<JpegImage> decoded = decodeSource(doc, source, data, jpx);
  if (const ImageRedactionFailure* failure = failureOf(decoded)) {
    return *failure;
  }
  JpegImage bitmap = std::move(std::get<JpegImage>(decoded));
  OptHandle space = doc.get(source, "/ColorSpace");
  if (std::optional<ColorKind> kind = space ? colorKind(doc, *space) : std::nullopt) {
    // Palette indices cannot survive lossy coding, because a slightly changed index picks an
    // unrelated colour. A recognised colour space must also match the decoded component count, or
    // the samples would be misread.
    if (kind->family == ColorKind::Family::indexed || kind->components() != bitmap.components) {
      return ImageRedactionFailure::decodeFailed("image_source");
    }
  }
  if (bitmap.width != width || bitmap.height != height) {
    std::int64_t pixels = 0, bytes = 0;
    // The dictionary's size may be far larger than the decoded picture, so the limit is checked
    // again before resampling allocates. A negative product turns into a huge unsigned value and
    // is refused too.
    if (__builtin_mul_overflow(width, height, &pixels) ||
        __builtin_mul_overflow(pixels, std::int64_t{bitmap.components}, &bytes) ||
        static_cast<std::uint64_t>(bytes) > maxImageBytes) {
      return ImageRedactionFailure::unsupported("dimensions");
    }
    bitmap = resampled(bitmap, width, height);
  }
  // A JPEG keeps its /Decode; JPEG 2000 readers ignore /Decode, so it goes.
  bool keepDecode = !jpx;
  // In a soft mask 1 is opaque and in a stencil mask 0 marks painted pixels, so the covered area
  // is not masked out. Only the main image takes the chosen fill.
  double v = role == softMaskRole ? 1.0 : role == stencilMaskRole ? 0.0 : grayLevel(fill);
  ImageSamples::Mapping mapping =
      ImageSamples::mapping(doc, source, familyOf(doc, source, bitmap.components, role),
                            bitmap.components, 255, keepDecode);
  // The bound is the larger of 1.25 times the source size and the source size plus 4096, which
  // gives small images more room. A source of 10000 bytes may grow to 14096, one of 100000 to
  // 125000.
  auto size = static_cast<std::size_t>(std::max<std::int64_t>(
      static_cast<std::int64_t>(static_cast<double>(sourceSize) * 1.25), sourceSize + 4096));

  // The painting is done on a copy because the RGB retry starts again from the unpainted bitmap.
  JpegImage painted = bitmap;
  paintRuns(painted, runs, fillPixel(mapping, v));
  std::optional<Bytes> bytes = encodeJPEG(painted, size, wrapped);
  bool converted = false;
  if (!bytes) {
    // Three-component data has no second attempt; conversion is meant for gray and four-component
    // pictures.
    if (bitmap.components == 3) {
      return ImageRedactionFailure::decodeFailed("encode");
    }
    JpegImage rgb = toRGB(bitmap, mapping);
    // The mapping was already applied by toRGB, so the fill uses the plain 0 to 1 range for each
    // channel.
    paintRuns(rgb, runs, fillPixel({Family::rgb, {0, 1, 0, 1, 0, 1}}, v));
    bytes = encodeJPEG(rgb, size, wrapped);
    converted = true;
    if (!bytes) {
      return ImageRedactionFailure::decodeFailed("encode");
    }
  }

  ObjectHandle stream = doc.newStream(*bytes);
  ImageSamples::copyEntries(doc, source, stream);
  // Copied entries that described the old encoding must go: the parameters belong to the old
  // filters, and the new JPEG carries no alpha.
  doc.removeKey(stream, "/DecodeParms");
  doc.removeKey(stream, "/SMaskInData");
  // Converted pixels already include the /Decode mapping, and keeping the entry would apply it
  // twice.
  if (!keepDecode || converted) {
    doc.removeKey(stream, "/Decode");
  }
  if (wrapped) {
    // Filters are listed in decoding order: the JPEG was deflated last, so /FlateDecode comes
    // first.
    ObjectHandle filters = doc.newArray();
    doc.appendItem(doc.newName("/FlateDecode"), filters);
    doc.appendItem(doc.newName("/DCTDecode"), filters);
    doc.setKey(stream, "/Filter", filters);
  } else {
    doc.setKey(stream, "/Filter", doc.newName("/DCTDecode"));
  }
  // The new samples are 8 bits deep whatever depth the source dictionary declared.
  doc.setKey(stream, "/BitsPerComponent", doc.newInteger(8));
  if (converted) {
    doc.setKey(stream, "/ColorSpace", doc.newName("/DeviceRGB"));
  } else if (!space) {
    // JPEG 2000 data may carry its own colour space; a JPEG image needs one in its dictionary.
    const char* device = bitmap.components == 1   ? "/DeviceGray"
                         : bitmap.components == 3 ? "/DeviceRGB"
                                                  : "/DeviceCMYK";
    doc.setKey(stream, "/ColorSpace", doc.newName(device));
  }
  return stream;
}

}  // namespace velkano
