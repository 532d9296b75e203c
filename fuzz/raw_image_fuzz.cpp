// The raw-sample path of the image redactor: a one-page document drawing one image whose
// dictionary the first bytes choose, its samples the rest, and one region redacted over it.
// Checks that every pixel whose centre lies in the region holds the fill samples afterwards.
//
// Input layout (big-endian):
//   0-1   width (modulo 1024)          2-3   height (modulo 1024)
//   4     /BitsPerComponent (kBits)     5     /ColorSpace (colourSpace)
//   6     /Decode (kDecodes)            7     flags (kFlag...)
//   8-11  region x0, y0, x1, y1 in the image's unit square, 0-255 over -0.1 ... 1.1
//   12    palette high value (Indexed) or component count (ICCBased)
//   13    placement (kPlacements)
//   14-   samples; an Indexed palette is their first bytes, a soft mask or stencil mask
//         stream holds them too
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/zlib_codec.h"
#include "region/image_test_support.h"
#include "region/region_image_redactor.h"

namespace {

using velkano::AffineTransform;
using velkano::ImageFillColor;
using velkano::ImagePlacement;
using velkano::ObjectHandle;
using velkano::OptHandle;
using velkano::PagePolygon;
using velkano::PixelRun;
using velkano::QPDFDocument;
using velkano::RegionImageRedactor;
using velkano::fuzz::check;

// Each entry is written as it stands after /BitsPerComponent, and the selector byte modulo 14
// picks it: byte 0 gives 8, and byte 7 meets nullptr, which leaves the entry out. The values
// include depths PDF does not define, reals, a negative number and a name.
constexpr std::array<const char*, 14> kBits{"8",     "1",   "2",   "4",  "16", "0",  "3",
                                            nullptr, "8.0", "7.6", "-8", "64", "65", "/Eight"};

// Picked by byte modulo 12, with nullptr leaving /Decode out. Several arrays carry four pairs,
// enough for CMYK; others are deliberately short, long, empty or not numeric.
constexpr std::array<const char*, 12> kDecodes{nullptr,
                                               "[0 1 0 1 0 1 0 1]",
                                               "[1 0 1 0 1 0 1 0]",
                                               "[0 255 0 255 0 255 0 255]",
                                               "[0.2 0.7 -1 3 0 0 1 1]",
                                               "[0 100 -128 127 -128 127 0 1]",
                                               "[1 0]",
                                               "[/a /b]",
                                               "[]",
                                               "[0 0 0 0 0 0 0 0]",
                                               "[99999999999999999999.5 0 0 1 0 1 0 1]",
                                               "[0 1 0 1 0 1 0 1 0 1]"};

// One matrix in two forms that must agree: `text` goes to the page builder, while `ctm` places the
// region and is what the redactor is given. If they differed, the page would draw the image
// somewhere other than where the region is planned.
struct Placement {
  const char* text;
  AffineTransform ctm;
};

// The first is the region tests' placement: the page box (50, 50) - (250, 150).
const std::array<Placement, 8> kPlacements{{
    {"200 0 0 100 50 50", {200, 0, 0, 100, 50, 50}},
    {"0 100 -200 0 250 50", {0, 100, -200, 0, 250, 50}},
    {"-200 0 0 100 250 50", {-200, 0, 0, 100, 250, 50}},
    {"200 30 40 100 50 50", {200, 30, 40, 100, 50, 50}},
    {"0 0 0 0 50 50", {0, 0, 0, 0, 50, 50}},
    {"0.001 0 0 0.001 50 50", {0.001, 0, 0, 0.001, 50, 50}},
    {"1000000000 0 0 1000000000 0 0", {1e9, 0, 0, 1e9, 0, 0}},
    {"200 0 0 -100 50 150", {200, 0, 0, -100, 50, 150}},
}};

// Bits of input byte 7. They combine freely, except that the stencil mask wins over the colour
// key, since both would write /Mask.
constexpr unsigned kFlagImageMask = 1;
constexpr unsigned kFlagSoftMask = 2;
constexpr unsigned kFlagStencilMask = 4;
constexpr unsigned kFlagColourKey = 8;
constexpr unsigned kFlagFlate = 16;
constexpr unsigned kFlagDarkGray = 32;
constexpr unsigned kFlagRealSize = 64;
constexpr unsigned kFlagTriangle = 128;

// Writes the bytes as a PDF hex string: 0xAF becomes <AF>, and no bytes give <>. The cast to
// unsigned char matters, because a plain char of 0x80 or more can be negative and its shifted
// value would index before kDigits.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out + ">";
}

// Gathers what colourSpace and the mask flags add, until imagePage writes the whole document.
struct Document {
  std::string imageEntries;
  std::vector<std::pair<std::string, std::string>> extraStreams;

  // Adds a stream before the image and answers its reference.
  std::string extra(std::string entries, std::string data) {
    extraStreams.emplace_back(std::move(entries), std::move(data));
    // The object number is the stream's position counted from 1, so the first one added is "1 0
    // R". This relies on the page builder numbering the extra streams in the same order, so
    // entries must not be reordered or removed later.
    return std::to_string(extraStreams.size()) + " 0 R";
  }
};

// The /ColorSpace value for selector `which`, or "" for none.
std::string colourSpace(Document& doc, unsigned which, unsigned high, std::string_view samples) {
  // A palette of high value n has n + 1 entries: high 3 over RGB takes (3 + 1) * 3 = 12 bytes.
  // When there are fewer samples, substr stops at their end and the palette is shorter than it
  // declares.
  auto lookup = [&](std::size_t components) {
    std::size_t length = (std::size_t{high} + 1) * components;
    return std::string(samples.substr(0, length));
  };
  const std::string hival = std::to_string(high);
  // Selectors 0 to 17 have a case of their own and 18 falls to the default, an Indexed array
  // without high value and palette. A new case needs the modulus raised with it.
  switch (which % 19) {
    case 0:
      return "/DeviceGray";
    case 1:
      return "/DeviceRGB";
    case 2:
      return "/DeviceCMYK";
    case 3:
      return "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]";
    case 4:
      return "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
    case 5:
      return "[/Lab << /WhitePoint [0.9505 1 1.089] >>]";
    case 6:
      return "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -20 80] >>]";
    case 7:
      // /N runs from 0 to 4, and the stream holds the word "profile" instead of an ICC profile, so
      // the component count is what a reader can go by.
      return "[/ICCBased " + doc.extra("/N " + std::to_string(high % 5), "profile") + "]";
    case 8:
      return "[/Indexed /DeviceGray " + hival + " " + hex(lookup(1)) + "]";
    case 9:
      return "[/Indexed /DeviceRGB " + hival + " " + hex(lookup(3)) + "]";
    case 10:
      return "[/Indexed /DeviceCMYK " + hival + " " + hex(lookup(4)) + "]";
    case 11:
      // The base is itself an Indexed space, which PDF does not allow.
      return "[/Indexed [/Indexed /DeviceGray 1 <00FF>] " + hival + " " + hex(lookup(1)) + "]";
    case 12:
      // The same palette as selector 9, but held in a stream instead of a string.
      return "[/Indexed /DeviceRGB " + hival + " " + doc.extra("", lookup(3)) + "]";
    case 13:
      return "";
    case 14:
      return "/G";
    case 15:
      return "/Pattern";
    case 16:
      return "[/Separation /Spot /DeviceGray 0]";
    case 17:
      return "[/ICCBased]";
    default:
      return "[/Indexed /DeviceRGB]";
  }
}

// One sample of a packed row-major image.
unsigned sampleAt(std::string_view data,
                  const RegionImageRedactor::RawPlan& plan,
                  std::int64_t x,
                  std::int64_t y,
                  std::int64_t k) {
  // Rows start on a byte boundary, so the bit offset counts within row y alone. With 4 bits and 3
  // components, x = 1 and k = 0 give bit 12, the second half of the row's byte 1.
  std::int64_t bit = plan.bpc * (plan.components * x + k);
  auto byte =
      static_cast<unsigned char>(data[static_cast<std::size_t>(y * plan.rowBytes + bit / 8)]);
  // The sample is the whole byte, so no shifting is needed.
  if (plan.bpc == 8) {
    return byte;
  }
  // Samples are packed from the high bit down. For bit 12 at 4 bits the shift is 8 - 4 - 4 = 0,
  // which takes the low half; bit 8 would shift by 4 and take the high half. This holds for
  // samples that fit in one byte.
  auto shift = static_cast<unsigned>(8 - plan.bpc - bit % 8);
  return (byte >> shift) & ((1u << plan.bpc) - 1u);
}

// A file in memory the document is written to and read back from, by its /proc path.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("velkano-fuzz", 0)) {
    check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  // Replaces the held document and gives the path to open it by. The content behind the path
  // changes with the next call, so a document read from it must be finished with by then.
  const std::string& hold(const std::string& bytes) {
    // Emptied first, since writing a shorter document over a longer one would leave the old tail
    // behind it.
    check(ftruncate(fd_, 0) == 0, "ftruncate");
    check(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
          "pwrite");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

// Builds the page from the input, redacts it, then works out the covered pixels again and compares
// them with the written samples.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Shared by all runs in the process, so that an input does not cost a new descriptor.
  static MemoryFile file;
  velkano::fuzz::Input input(data, size);
  unsigned width = input.take16() % 1024;
  unsigned height = input.take16() % 1024;
  unsigned bits = input.take();
  unsigned space = input.take();
  unsigned decode = input.take();
  unsigned flags = input.take();
  std::array<double, 4> box{};
  for (double& v : box) {
    // Byte 0 gives -0.1 and 255 gives 1.1, so a region can reach past the image edges. The corners
    // are not sorted: x0 may exceed x1.
    v = input.take() / 255.0 * 1.2 - 0.1;
  }
  unsigned high = input.take();
  const Placement& placement = kPlacements[input.take() % kPlacements.size()];
  std::string samples(input.rest());

  Document doc;
  // The masks reuse this text, so they declare the same size as the image, reals included.
  std::string dimensions =
      (flags & kFlagRealSize) != 0
          ? "/Width " + std::to_string(width) + ".4 /Height " + std::to_string(height) + ".4"
          : "/Width " + std::to_string(width) + " /Height " + std::to_string(height);
  std::string entries = dimensions;
  if (const char* b = kBits[bits % kBits.size()]) {
    entries += std::string(" /BitsPerComponent ") + b;
  }
  if (std::string cs = colourSpace(doc, space, high, samples); !cs.empty()) {
    entries += " /ColorSpace " + cs;
  }
  if (const char* d = kDecodes[decode % kDecodes.size()]) {
    entries += std::string(" /Decode ") + d;
  }
  if ((flags & kFlagImageMask) != 0) {
    entries += " /ImageMask true";
  }
  if ((flags & kFlagSoftMask) != 0) {
    // The mask gets the same samples whatever its size calls for, so its data may be too short or
    // too long.
    entries += " /SMask " + doc.extra("/Type /XObject /Subtype /Image " + dimensions +
                                          " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                      samples);
  }
  if ((flags & kFlagStencilMask) != 0) {
    entries +=
        " /Mask " +
        doc.extra("/Type /XObject /Subtype /Image " + dimensions + " /ImageMask true", samples);
  } else if ((flags & kFlagColourKey) != 0) {
    entries += " /Mask [0 255 0 255 0 255 0 255]";
  }
  // Compression applies to the image's own data; masks and palettes keep the raw samples.
  std::string imageData = samples;
  if ((flags & kFlagFlate) != 0) {
    std::optional<std::string> deflated = velkano::ZlibCodec::deflate(samples);
    check(deflated.has_value(), "deflate");
    imageData = *deflated;
    entries += " /Filter /FlateDecode";
  }
  std::string pdf =
      velkano::testing::imagePage(entries, imageData, placement.text, doc.extraStreams);

  ImageFillColor fill =
      (flags & kFlagDarkGray) != 0 ? ImageFillColor::darkGray : ImageFillColor::black;
  const AffineTransform& ctm = placement.ctm;
  // The corners pass through the image's own matrix, so the region turns and skews with the
  // picture. These three make the triangle; the fourth completes the box.
  PagePolygon polygon{ctm.apply({box[0], box[1]}), ctm.apply({box[2], box[1]}),
                      ctm.apply({box[2], box[3]})};
  if ((flags & kFlagTriangle) == 0) {
    polygon.push_back(ctm.apply({box[0], box[3]}));
  }

  // Kept outside the try block because the handles below belong to this document.
  std::optional<QPDFDocument> document;
  try {
    document.emplace(file.hold(pdf));
  } catch (const velkano::QPDFError&) {
    velkano::fuzz::fail("the built document opens");
  }
  ObjectHandle page = *document->page(0);
  ObjectHandle resources = *document->get(page, "/Resources");
  ObjectHandle xobjects = *document->get(resources, "/XObject");
  ObjectHandle image = *document->get(xobjects, "/Im0");
  check(document->isStream(image), "the built image dictionary reads");
  velkano::ImageRedactionOutcome outcome =
      RegionImageRedactor::redact(*document, {{0, resources, "Im0", image, ctm, {polygon}}}, fill);
  // One image went in, so the outcome is either one redacted and none unsupported, or none
  // redacted and one unsupported.
  check(outcome.redacted + static_cast<std::int64_t>(outcome.unsupported.size()) == 1,
        "the image is redacted or reported");
  if (outcome.redacted != 1) {
    return 0;
  }

  // Every pixel the region covers holds the fill samples.
  auto [w, h] = RegionImageRedactor::imageSize(*document, image);
  std::vector<ImagePlacement> placements{{ctm, {polygon}}};
  auto runs = RegionImageRedactor::planRuns(w, h, placements);
  // `image` still names the original stream, so the plan comes from the dictionary the redactor
  // started from, not from its replacement.
  std::optional<RegionImageRedactor::RawPlan> plan =
      RegionImageRedactor::rawPlan(*document, image, w, h, RegionImageRedactor::mainRole, fill);
  check(velkano::failureOf(runs) == nullptr && plan.has_value(), "a redacted image has a plan");
  ObjectHandle replacement = *document->get(xobjects, "/Im0");
  check(replacement != image, "the redacted image is a new stream");
  std::optional<velkano::StreamBytes> written = document->streamDataGeneralized(replacement);
  // sampleAt does not check bounds, so the data must hold h full rows before the loop reads it.
  check(written && written->data.size() >= static_cast<std::size_t>(h * plan->rowBytes),
        "the redacted image holds its samples");
  for (const PixelRun& run : std::get<std::vector<PixelRun>>(runs)) {
    // A run covers x0 up to but not including x1.
    for (std::int64_t x = run.x0; x < run.x1; ++x) {
      for (std::int64_t k = 0; k < plan->components; ++k) {
        check(sampleAt(written->data, *plan, x, run.y, k) ==
                  static_cast<unsigned>(plan->fillSamples[static_cast<std::size_t>(k)]),
              "a pixel under the region holds the fill");
      }
    }
  }
  return 0;
}
