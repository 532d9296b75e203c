/*
 * Overwrites chosen pixel runs in an image's decoded samples with a fill and stores the result as
 * a new PDF stream. The colour space is first reduced to a kind (gray, RGB, CMYK or indexed), from
 * which a plan takes the bit depth, the row length and one fill sample per component. Fill samples
 * are found by running the image's /Decode mapping backwards, because the new stream keeps the
 * source's /Decode and /ColorSpace and a reader will apply them again. Formats the plan cannot
 * express yield no value at each step, and this surfaces as a failure result before a sample is
 * changed.
 */
#include "region/image_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "region/region_image_redactor.h"

namespace velkano {

namespace {

using Family = RegionImageRedactor::ColorKind::Family;
using ColorKind = RegionImageRedactor::ColorKind;

// An indexed space whose base is indexed again is already unusable; nothing goes deeper.
constexpr int kMaxIndexedNesting = 2;

// Declared ahead because indexedKind and kindAt call each other. The depth grows by one per
// indexed level, which ends the recursion even for an array that names itself as its base.
std::optional<ColorKind> kindAt(const QPDFDocument& doc, ObjectHandle space, int depth);

// Reads [/Indexed base hival lookup]. The table length is not compared with hival here;
// nearestEntry does that before it reads an entry.
std::optional<ColorKind> indexedKind(const QPDFDocument& doc, ObjectHandle space, int depth) {
  if (doc.arrayCount(space) < 4 || depth >= kMaxIndexedNesting) {
    return std::nullopt;
  }
  OptHandle base = doc.arrayItem(space, 1);
  OptHandle hival = doc.arrayItem(space, 2);
  OptHandle lookup = doc.arrayItem(space, 3);
  if (!base || !hival || !lookup) {
    return std::nullopt;
  }
  std::optional<ColorKind> baseKind = kindAt(doc, *base, depth + 1);
  std::optional<double> high = doc.number(*hival);
  std::optional<std::int64_t> h = high ? ImageSamples::nearest(*high) : std::nullopt;
  // The palette may be stored either as a stream or as a string, and both end up as plain bytes.
  std::optional<Bytes> table =
      doc.isStream(*lookup) ? doc.streamData(*lookup) : doc.stringBytes(*lookup);
  if (!baseKind || !h || !table) {
    return std::nullopt;
  }
  ColorKind kind = ColorKind::of(Family::indexed);
  kind.base = std::make_shared<const ColorKind>(std::move(*baseKind));
  kind.hival = *h;
  kind.lookup = std::move(*table);
  return kind;
}

// Sorts a colour space by how many components it has and how they behave, not by exact
// colorimetry. No value means the caller must treat the image as unsupported.
std::optional<ColorKind> kindAt(const QPDFDocument& doc, ObjectHandle space, int depth) {
  if (std::optional<std::string> name = doc.name(space)) {
    if (*name == "/DeviceGray" || *name == "/CalGray" || *name == "/G") {
      return ColorKind::of(Family::gray);
    }
    if (*name == "/DeviceRGB" || *name == "/CalRGB" || *name == "/RGB") {
      return ColorKind::of(Family::rgb);
    }
    if (*name == "/DeviceCMYK" || *name == "/CMYK") {
      return ColorKind::of(Family::cmyk);
    }
    return std::nullopt;
  }
  if (!doc.isArray(space) || doc.arrayCount(space) < 2) {
    return std::nullopt;
  }
  OptHandle first = doc.arrayItem(space, 0);
  std::optional<std::string> family = first ? doc.name(*first) : std::nullopt;
  // An ICC profile is judged by its /N alone: 1 is gray, 3 is RGB, 4 is CMYK. A missing or
  // unreadable /N becomes 0 and falls to the default case.
  if (family == "/ICCBased") {
    OptHandle stream = doc.arrayItem(space, 1);
    OptHandle n = stream && doc.isStream(*stream) ? doc.get(*stream, "/N") : std::nullopt;
    std::optional<double> count = n ? doc.number(*n) : std::nullopt;
    std::optional<std::int64_t> components = count ? ImageSamples::nearest(*count) : std::nullopt;
    switch (components.value_or(0)) {
      case 1:
        return ColorKind::of(Family::gray);
      case 3:
        return ColorKind::of(Family::rgb);
      case 4:
        return ColorKind::of(Family::cmyk);
      default:
        return std::nullopt;
    }
  }
  if (family == "/Indexed") {
    return indexedKind(doc, space, depth);
  }
  if (family == "/CalGray") {
    return ColorKind::of(Family::gray);
  }
  // Lab shares the RGB family because it also has three components. rawPlan tells them apart again
  // with labRange before it picks fill values.
  if (family == "/CalRGB" || family == "/Lab") {
    return ColorKind::of(Family::rgb);
  }
  return std::nullopt;
}

// The nearest palette entry to the gray level, or absent when no entry is usable.
std::optional<std::int64_t> nearestEntry(const ColorKind& kind, double gray) {
  const ColorKind& base = *kind.base;
  std::int64_t n = base.components();
  // The division counts whole entries. With an RGB base and hival 3, a table of 11 bytes gives 11
  // / 3 = 3 and is refused, while 12 bytes give 4 and pass, so the reads below stay inside the
  // table.
  if (kind.hival < 0 || base.family == Family::indexed ||
      kind.hival >= static_cast<std::int64_t>(kind.lookup.size()) / n) {
    return std::nullopt;  // also refuses a table shorter than n x (hival + 1)
  }
  // Palette bytes run from 0 to 255, so the gray level is brought to that scale: 0.5 becomes 127.5
  // and rounds to 128.
  double t = static_cast<double>(*ImageSamples::nearest(255 * gray));
  auto at = [&](std::int64_t i) {
    return static_cast<double>(
        static_cast<unsigned char>(kind.lookup[static_cast<std::size_t>(i)]));
  };
  std::optional<std::int64_t> best;
  double bestDistance = 0;
  for (std::int64_t i = 0; i <= kind.hival; ++i) {
    double rgb[3];
    std::int64_t p = i * n;
    if (base.family == Family::cmyk) {
      // Turns ink into light: each channel is (1 - ink) x (1 - black) x 255. An entry 0, 0, 0, 255
      // therefore compares as black and 0, 0, 0, 0 as white.
      double k = 1 - at(p + 3) / 255;
      for (int c = 0; c < 3; ++c) {
        rgb[c] = static_cast<double>(*ImageSamples::nearest((1 - at(p + c) / 255) * k * 255));
      }
    } else if (base.family == Family::rgb) {
      rgb[0] = at(p), rgb[1] = at(p + 1), rgb[2] = at(p + 2);
    } else {
      rgb[0] = rgb[1] = rgb[2] = at(p);
    }
    double distance = 0;
    for (double c : rgb) {
      distance += (c - t) * (c - t);
    }
    // The strict comparison keeps the lowest index when two entries are equally near, so duplicate
    // palette colours give a stable choice.
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool isImageMask(const QPDFDocument& doc, ObjectHandle image) {
  OptHandle mask = doc.get(image, "/ImageMask");
  return mask && doc.isBool(*mask) && doc.boolValue(*mask);
}

// Whether a 1-bit mask's /Decode is inverted ([1 0]).
bool invertedMaskDecode(const QPDFDocument& doc, ObjectHandle image) {
  // Without a usable /Decode the default order [0 1] applies, which is not inverted.
  OptHandle decode = doc.get(image, "/Decode");
  if (!decode || !doc.isArray(*decode) || doc.arrayCount(*decode) < 2) {
    return false;
  }
  std::vector<double> d = arrayNumbers(0, 2, doc, *decode);
  return d.size() == 2 && d[0] >= d[1];
}

// a x b x c without overflow; absent when the product leaves the signed 64-bit range.
std::optional<std::int64_t> product(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) {
    return std::nullopt;
  }
  return abc;
}

}  // namespace

// Rounds to the nearest integer, or gives nothing for NaN, infinity and values too large to hold.
std::optional<std::int64_t> ImageSamples::nearest(double x) {
  if (!std::isfinite(x)) {
    return std::nullopt;
  }
  double r = std::round(x);  // halves away from zero
  // The limit lies just under 2^63 (about 9.223e18), since casting a double outside the 64-bit
  // range is undefined behaviour.
  if (r < -9.2e18 || r > 9.2e18) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(r);
}

// Gives the a* and b* limits of a Lab space, and no value for other spaces, so it also serves as
// the test for Lab. A missing or incomplete /Range leaves the default of -100 to 100 on both axes.
std::optional<std::array<double, 4>> ImageSamples::labRange(const QPDFDocument& doc,
                                                            ObjectHandle space) {
  if (!doc.isArray(space) || doc.arrayCount(space) < 2) {
    return std::nullopt;
  }
  OptHandle first = doc.arrayItem(space, 0);
  if (!first || doc.name(*first) != "/Lab") {
    return std::nullopt;
  }
  std::array<double, 4> range{-100, 100, -100, 100};
  OptHandle params = doc.arrayItem(space, 1);
  OptHandle given = params ? doc.get(*params, "/Range") : std::nullopt;
  if (given && doc.isArray(*given)) {
    std::vector<double> r = arrayNumbers(0, 4, doc, *given);
    if (r.size() == 4) {
      std::copy(r.begin(), r.end(), range.begin());
    }
  }
  return range;
}

// Builds the low and high decoded value for each component, stored as consecutive pairs. The
// family's defaults come first and are replaced as a whole by the image's /Decode if that is long
// enough and finite; a partly usable array is ignored.
ImageSamples::Mapping ImageSamples::mapping(const QPDFDocument& doc,
                                            ObjectHandle image,
                                            Family family,
                                            int components,
                                            std::int64_t maxSample,
                                            bool useDecode) {
  Mapping m{family, {}};
  for (int k = 0; k < components; ++k) {
    m.decode.push_back(0);
    // An index decodes to itself, so its default pair is [0 maxSample]: at 4 bits [0 15], where a
    // gray component would have [0 1].
    m.decode.push_back(family == Family::index ? static_cast<double>(maxSample) : 1.0);
  }
  if (family == Family::lab && components == 3) {
    OptHandle space = doc.get(image, "/ColorSpace");
    std::array<double, 4> r =
        space ? labRange(doc, *space).value_or(std::array<double, 4>{-100, 100, -100, 100})
              : std::array<double, 4>{-100, 100, -100, 100};
    m.decode = {0, 100, r[0], r[1], r[2], r[3]};
  }
  OptHandle decode = useDecode ? doc.get(image, "/Decode") : std::nullopt;
  if (decode && doc.isArray(*decode) && doc.arrayCount(*decode) >= 2 * components) {
    std::vector<double> d = arrayNumbers(0, 2 * components, doc, *decode);
    if (static_cast<int>(d.size()) == 2 * components &&
        std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v); })) {
      m.decode = std::move(d);
    }
  }
  return m;
}

// Expresses a gray level v from 0 (black) to 1 (white) as decoded component values. CMYK uses
// black ink alone, so white is 0, 0, 0, 0; Lab sets only the lightness, with a* and b* at the
// neutral 0.
std::vector<double> ImageSamples::fillColour(Family family, double v, std::int64_t index) {
  switch (family) {
    case Family::gray:
      return {v};
    case Family::rgb:
      return {v, v, v};
    case Family::cmyk:
      return {0, 0, 0, 1 - v};
    case Family::lab:
      return {100 * v, 0, 0};
    case Family::index:
      return {static_cast<double>(index)};
  }
  return {v};
}

// Inverts the linear decode: the sample is (wanted - d0) / (d1 - d0) x maxSample, rounded. With 8
// bits and [1 0], black (0) gives 255; with a Lab axis of -100 to 100, neutral 0 gives 127.5 and
// so 128.
std::vector<std::int64_t> ImageSamples::samplesFor(const Mapping& m,
                                                   const std::vector<double>& wanted,
                                                   std::int64_t maxSample) {
  std::vector<std::int64_t> samples;
  // Stops at the shorter of the two lists. redactRaw compares the resulting count with the
  // component count before using it.
  for (std::size_t k = 0; k < wanted.size() && 2 * k + 1 < m.decode.size(); ++k) {
    double d0 = m.decode[2 * k], d1 = m.decode[2 * k + 1];
    // A pair with equal ends would divide by zero below.
    if (std::fabs(d1 - d0) < 1e-12) {
      samples.push_back(0);  // every sample decodes alike
      continue;
    }
    // A colour outside the decodable range is pulled to its nearer end, so the sample stays within
    // 0 to maxSample and fits its bits.
    double t = std::clamp((wanted[k] - d0) / (d1 - d0), 0.0, 1.0);
    samples.push_back(ImageSamples::nearest(t * static_cast<double>(maxSample)).value_or(0));
  }
  return samples;
}

// Copies the source's dictionary entries except those that describe its old encoding (/Length,
// /Filter, /DecodeParms) and those that point to other renditions of the picture (/Alternates,
// /OPI), which would still show the unfilled content.
void ImageSamples::copyEntries(QPDFDocument& doc, ObjectHandle from, ObjectHandle to) {
  static const std::set<std::string, std::less<>> skipped{"/Length", "/Filter", "/DecodeParms",
                                                          "/Alternates", "/OPI"};
  for (const std::string& key : doc.keys(from)) {
    if (skipped.count(key) != 0) {
      continue;
    }
    if (OptHandle value = doc.get(from, key)) {
      doc.setKey(to, key, *value);
    }
  }
}

std::optional<RegionImageRedactor::ColorKind> RegionImageRedactor::colorKind(
    const QPDFDocument& doc,
    ObjectHandle colorSpace) {
  return kindAt(doc, colorSpace, 0);
}

// Works out the sample layout and the fill for one image. The role decides what the fill means: a
// gray level in the main image, but a value that keeps the filled area visible in a mask.
std::optional<RegionImageRedactor::RawPlan> RegionImageRedactor::rawPlan(const QPDFDocument& doc,
                                                                         ObjectHandle source,
                                                                         std::int64_t width,
                                                                         std::int64_t height,
                                                                         int role,
                                                                         ImageFillColor fill) {
  RawPlan plan;
  plan.width = width;
  plan.height = height;
  bool stencil = isImageMask(doc, source);
  // An image mask has one bit per sample and no colour space, so neither entry is consulted.
  if (stencil) {
    plan.bpc = 1;
    plan.components = 1;
    plan.kind = ColorKind::of(Family::gray);
  } else {
    plan.bpc = 8;
    if (OptHandle bits = doc.get(source, "/BitsPerComponent")) {
      if (std::optional<double> b = doc.number(*bits)) {
        // Bounds the number before the cast to an integer. A fraction is then cut off, so 8.9
        // counts as 8.
        if (!std::isfinite(*b) || std::fabs(*b) > 64) {
          return std::nullopt;
        }
        plan.bpc = static_cast<std::int64_t>(std::trunc(*b));
      }
    }
  }
  if (plan.bpc != 1 && plan.bpc != 2 && plan.bpc != 4 && plan.bpc != 8) {
    return std::nullopt;
  }
  OptHandle space = doc.get(source, "/ColorSpace");
  if (!stencil) {
    std::optional<ColorKind> kind = space ? colorKind(doc, *space) : std::nullopt;
    // Images with several components are accepted at 8 bits only; 1, 2 and 4 bits need a single
    // component.
    if (!kind || (kind->components() > 1 && plan.bpc != 8)) {
      return std::nullopt;
    }
    plan.kind = std::move(*kind);
    plan.components = plan.kind.components();
  }
  // The largest sample value, for example 15 at 4 bits.
  std::int64_t max = (std::int64_t{1} << plan.bpc) - 1;
  double gray = grayLevel(fill);
  auto n = static_cast<int>(plan.components);
  if (stencil && role == mainRole) {
    // The value that does not paint.
    plan.fillSamples = {invertedMaskDecode(doc, source) ? 0 : 1};
  } else if (role == stencilMaskRole) {
    // The value that lets the (filled) image paint.
    plan.fillSamples.assign(static_cast<std::size_t>(n), invertedMaskDecode(doc, source) ? max : 0);
  } else {
    ImageSamples::Family family = ImageSamples::Family::gray;
    std::int64_t index = 0;
    // In a soft mask 1.0 means opaque, whatever the fill colour, so the filled pixels of the main
    // image show.
    double v = role == softMaskRole ? 1.0 : gray;
    if (role == mainRole && plan.kind.family == Family::indexed) {
      // An indexed image can only show colours its palette holds, so the fill becomes the closest
      // entry. With no usable palette there is no plan.
      std::optional<std::int64_t> entry = nearestEntry(plan.kind, gray);
      if (!entry) {
        return std::nullopt;
      }
      family = ImageSamples::Family::index;
      index = *entry;
    } else if (plan.kind.family == Family::cmyk) {
      family = ImageSamples::Family::cmyk;
    } else if (plan.kind.family == Family::rgb) {
      bool lab = space && ImageSamples::labRange(doc, *space).has_value();
      family = lab ? ImageSamples::Family::lab : ImageSamples::Family::rgb;
    }
    ImageSamples::Mapping m = ImageSamples::mapping(doc, source, family, n, max, true);
    plan.fillSamples = ImageSamples::samplesFor(m, ImageSamples::fillColour(family, v, index), max);
  }
  std::optional<std::int64_t> bits = product(width, plan.components, plan.bpc);
  // Leaves room for the + 7 below, which would otherwise overflow.
  if (!bits || *bits > std::numeric_limits<std::int64_t>::max() - 7) {
    return std::nullopt;
  }
  // Each row starts on a byte boundary: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  plan.rowBytes = (*bits + 7) / 8;
  return plan;
}

// Expects data already decoded, with the rows packed as rawPlan describes. It works on its own
// copy of the bytes and returns a new stream; putting that in place of the source is left to the
// caller.
ImageResult<ObjectHandle> RegionImageRedactor::redactRaw(QPDFDocument& doc,
                                                         ObjectHandle source,
                                                         Bytes data,
                                                         std::int64_t width,
                                                         std::int64_t height,
                                                         const std::vector<PixelRun>& runs,
                                                         int role,
                                                         ImageFillColor fill) {
  std::optional<RawPlan> plan = rawPlan(doc, source, width, height, role, fill);
  // One fill sample per component is required, since the loop below indexes fillSamples by
  // component.
  if (!plan || static_cast<std::int64_t>(plan->fillSamples.size()) != plan->components) {
    return ImageRedactionFailure::unsupported("raw_format");
  }
  std::optional<std::int64_t> needed = product(height, plan->rowBytes, 1);
  // A negative product turns into a huge unsigned number here and fails as well.
  if (!needed || static_cast<std::uint64_t>(*needed) > data.size()) {
    return ImageRedactionFailure::decodeFailed("short_samples");
  }
  const std::int64_t bpc = plan->bpc;
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  for (const PixelRun& run : runs) {
    // Each run is cleared with a margin of two pixels on every side, clipped to the image. A run
    // at y = 5 with x from 10 up to 12 clears rows 3 to 7 and columns 8 to 13. Overlapping runs do
    // no harm because they write the same values.
    std::int64_t r0 = std::max<std::int64_t>(run.y - 2, 0);
    std::int64_t r1 = std::min<std::int64_t>(run.y + 3, height);
    std::int64_t c0 = std::max<std::int64_t>(run.x0 - 2, 0);
    std::int64_t c1 = std::min<std::int64_t>(run.x1 + 2, width);
    for (std::int64_t row = r0; row < r1; ++row) {
      for (std::int64_t x = c0; x < c1; ++x) {
        for (std::int64_t k = 0; k < plan->components; ++k) {
          // The bit offset of the sample within its row; components of one pixel lie next to each
          // other.
          std::int64_t b = bpc * (plan->components * x + k);
          std::int64_t p = row * plan->rowBytes + b / 8;
          if (p < 0 || p >= size) {
            continue;
          }
          auto& byte = reinterpret_cast<unsigned char&>(data[static_cast<std::size_t>(p)]);
          auto sample = static_cast<unsigned>(plan->fillSamples[static_cast<std::size_t>(k)]);
          if (bpc == 8) {
            byte = static_cast<unsigned char>(sample);
          } else {
            // Samples are packed from the high bit down, and 1, 2 or 4 bits never straddle two
            // bytes. At 2 bits and one component, pixel 1 has b = 2, shift 4 and mask 0x30, so its
            // neighbours in the byte keep their values.
            auto shift = static_cast<unsigned>(8 - bpc - b % 8);
            unsigned mask = ((1u << bpc) - 1u) << shift;
            byte = static_cast<unsigned char>((byte & ~mask) | ((sample << shift) & mask));
          }
        }
      }
    }
  }
  ObjectHandle stream = doc.newStream(data);
  // Brings over the size, colour space and /Decode that the fill samples were computed for;
  // without them the same bytes would show other colours.
  ImageSamples::copyEntries(doc, source, stream);
  doc.removeKey(stream, "/Filter");
  doc.removeKey(stream, "/DecodeParms");
  return stream;
}

}  // namespace velkano
