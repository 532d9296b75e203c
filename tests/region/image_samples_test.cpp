/*
 * Checks how image samples are planned, overwritten and packed when part of an image is blacked
 * out. Small one-image documents are built in a temporary directory, and the redactor is asked for
 * the sample values that give a fill colour, for the kind of a colour space and for an edited copy
 * of raw samples. The tables pair dictionary entries with the expected result, where an empty one
 * means that the redactor must refuse. The last tests take the rounding, the decode mapping and
 * the compression by themselves.
 */
#include "region/image_samples.h"

#include <gtest/gtest.h>

#include "region/region_image_redactor.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

// A document whose object 1 is an image with the given entries and data; further objects
// (streams given by entries and data) follow as 2 0 R, 3 0 R, ...
class ImageFile {
 public:
  ImageFile(const std::string& entries,
            const std::string& data,
            const std::vector<std::pair<std::string, std::string>>& more = {}) {
    PdfBuilder b;
    // Must be the first object added, because the page's resources below name it as 1 0 R.
    b.addStream("/Type /XObject /Subtype /Image " + entries, data);
    for (const auto& [e, d] : more) {
      b.addStream(e, d);
    }
    // The page and the page tree refer to each other, so the page's number is reserved before its
    // content can be written.
    int page = b.reserve();
    int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                    " /MediaBox [0 0 10 10] /Resources << /XObject << /Im0 1 0 R >> >> >>");
    doc_ = std::make_unique<QPDFDocument>(dir_.write(
        "i.pdf", b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"))));
    image_ = *doc_->get(*doc_->get(*doc_->get(*doc_->page(0), "/Resources"), "/XObject"), "/Im0");
  }
  QPDFDocument& doc() { return *doc_; }
  ObjectHandle image() const { return image_; }

 private:
  // Declared before the document, so it is destroyed after it and the file outlasts its reader.
  TempDir dir_;
  std::unique_ptr<QPDFDocument> doc_;
  ObjectHandle image_ = 0;
};

struct FillCase {
  const char* label;
  std::string entries;
  // Passed on to rawPlan. In the table 0 follows the image's own colour space, 1 gives the highest
  // sample for black (15 at 4 bits) and 2 gives 0.
  int role;
  ImageFillColor fill;
  std::vector<std::int64_t> samples;  // empty: no plan
};

TEST(ImageSamplesTest, RawPlanFillSamples) {
  const auto black = ImageFillColor::black;
  // Dark gray is a quarter of full brightness, rounded to the sample depth: 0.25 x 255 = 63.75
  // gives 64, 0.25 x 15 = 3.75 gives 4, and 0.25 x 1 gives 0. In CMYK it is 0.75 of K, which an
  // inverted /Decode stores as 0.25 x 255, again 64.
  const auto dark = ImageFillColor::darkGray;
  // Indexed images get the entry nearest to the fill: in FF 40 00 dark gray is entry 1, as 0x40 is
  // 64, and between black and white it is entry 0. A table for hival 2 in RGB needs 9 bytes, so 6
  // give no plan. A stencil gets the sample that leaves the page unpainted, 1 by default and 0
  // under /Decode [1 0]. In Lab, a and b of 0 lie in the middle of -100 to 100, hence 128.
  std::vector<FillCase> cases = {
      {"gray8 black", "/BitsPerComponent 8 /ColorSpace /DeviceGray", 0, black, {0}},
      {"gray8 dark", "/BitsPerComponent 8 /ColorSpace /DeviceGray", 0, dark, {64}},
      {"gray1 dark", "/BitsPerComponent 1 /ColorSpace /DeviceGray", 0, dark, {0}},
      {"gray4 dark", "/BitsPerComponent 4 /ColorSpace /CalGray", 0, dark, {4}},
      {"rgb dark", "/BitsPerComponent 8 /ColorSpace /DeviceRGB", 0, dark, {64, 64, 64}},
      {"cmyk black", "/BitsPerComponent 8 /ColorSpace /DeviceCMYK", 0, black, {0, 0, 0, 255}},
      {"rgb4", "/BitsPerComponent 4 /ColorSpace /DeviceRGB", 0, black, {}},
      {"bpc 16", "/BitsPerComponent 16 /ColorSpace /DeviceGray", 0, black, {}},
      {"bpc absent", "/ColorSpace /DeviceGray", 0, dark, {64}},
      {"no space", "/BitsPerComponent 8", 0, black, {}},
      {"separation",
       "/BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceGray 2 0 R]",
       0,
       black,
       {}},
      {"soft mask role", "/BitsPerComponent 4 /ColorSpace /DeviceGray", 1, black, {15}},
      {"stencil role", "/BitsPerComponent 8 /ColorSpace /DeviceGray", 2, black, {0}},
      {"stencil no decode", "/ImageMask true", 0, black, {1}},
      {"stencil decode 1 0", "/ImageMask true /Decode [1 0]", 0, black, {0}},
      {"indexed black/white",
       "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]",
       0,
       dark,
       {0}},
      {"indexed 4-bit",
       "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceGray 2 <FF4000>]",
       0,
       dark,
       {1}},
      {"indexed cmyk",
       "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 <00000000000000FF>]",
       0,
       black,
       {1}},
      {"indexed short table",
       "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 2 <000000FFFFFF>]",
       0,
       black,
       {}},
      {"indexed of indexed",
       "/BitsPerComponent 8 /ColorSpace [/Indexed [/Indexed /DeviceGray 1 <00FF>] 1 <0001>]",
       0,
       black,
       {}},
      {"icc n3", "/BitsPerComponent 8 /ColorSpace [/ICCBased 2 0 R]", 0, black, {0, 0, 0}},
      // Inverted /Decode: the samples that decode to the fill colour.
      {"gray decode 1 0",
       "/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]",
       0,
       black,
       {255}},
      {"cmyk inverted decode",
       "/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]",
       0,
       dark,
       {255, 255, 255, 64}},
      {"lab",
       "/BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]",
       0,
       black,
       {0, 128, 128}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The image data is empty because a plan rests on the dictionary alone. The extra stream is
    // object 2, which the ICCBased case reads /N from.
    ImageFile file("/Width 3 /Height 2 " + c.entries, "", {{"/N 3", ""}});
    std::optional<RegionImageRedactor::RawPlan> plan =
        RegionImageRedactor::rawPlan(file.doc(), file.image(), 3, 2, c.role, c.fill);
    if (c.samples.empty()) {
      EXPECT_FALSE(plan);
      continue;
    }
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->fillSamples, c.samples);
    EXPECT_EQ(plan->components, static_cast<std::int64_t>(c.samples.size()));
    // Rows are padded to whole bytes: 3 gray pixels at 4 bits are 12 bits, so 2 bytes, and 3 RGB
    // pixels at 8 bits are 9 bytes.
    EXPECT_EQ(plan->rowBytes, (3 * plan->components * plan->bpc + 7) / 8);
  }
}

TEST(ImageSamplesTest, ColorKinds) {
  using Family = RegionImageRedactor::ColorKind::Family;
  struct Case {
    std::string space;
    std::optional<Family> family;
  };
  // An ICC space is judged by its /N, so object 2 with 3 components is RGB and object 3 with 2 is
  // refused. Lab counts as RGB, and a space that lacks its dictionary or its table is refused.
  std::vector<Case> cases = {
      {"/G", Family::gray},
      {"/RGB", Family::rgb},
      {"/CMYK", Family::cmyk},
      {"/Pattern", std::nullopt},
      {"[/CalRGB << >>]", Family::rgb},
      {"[/CalGray << >>]", Family::gray},
      {"[/Lab << >>]", Family::rgb},
      {"[/CalGray]", std::nullopt},
      {"[/ICCBased 2 0 R]", Family::rgb},
      {"[/ICCBased 3 0 R]", std::nullopt},
      {"[/Indexed /DeviceRGB 1 2 0 R]", Family::indexed},
      {"[/Indexed /DeviceRGB 1]", std::nullopt},
      {"[/Indexed /Pattern 1 <00>]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    // Object 2 serves both as the ICC profile and as the lookup table; its six bytes are two RGB
    // entries, which fits a hival of 1.
    ImageFile file("/Width 1 /Height 1 /ColorSpace " + c.space, "",
                   {{"/N 3", "\x01\x02\x03\x04\x05\x06"}, {"/N 2", ""}});
    std::optional<RegionImageRedactor::ColorKind> kind =
        RegionImageRedactor::colorKind(file.doc(), *file.doc().get(file.image(), "/ColorSpace"));
    // Has to stop the test on a mismatch, since the expected family is dereferenced below whenever
    // a kind came back.
    ASSERT_EQ(kind.has_value(), c.family.has_value());
    if (kind) {
      EXPECT_EQ(kind->family, *c.family);
      if (kind->family == Family::indexed) {
        EXPECT_EQ(kind->hival, 1);
        EXPECT_EQ(kind->lookup, "\x01\x02\x03\x04\x05\x06");  // a stream's decoded data
        EXPECT_EQ(kind->base->family, Family::rgb);
      }
    }
  }
}

TEST(ImageSamplesTest, RawEditsWidenedRunsInTheirOwnBitLayout) {
  // 12 x 6, 1 bit gray, all white; a run in the top row at the left edge and one in the last
  // row at the right edge.
  std::string white(2 * 6, '\xFF');
  ImageFile file("/Width 12 /Height 6 /BitsPerComponent 1 /ColorSpace /DeviceGray", white);
  // A run is a row, a first column and an end column that is not included. Each is widened by 2
  // pixels on every side and cut at the image's edge, so {5, 11, 12} covers rows 3 to 5 and
  // columns 9 to 11.
  ImageResult<ObjectHandle> made = RegionImageRedactor::redactRaw(
      file.doc(), file.image(), white, 12, 6, {{0, 0, 1}, {5, 11, 12}}, 0, ImageFillColor::black);
  ASSERT_EQ(failureOf(made), nullptr);
  Bytes out = *file.doc().streamData(std::get<ObjectHandle>(made));
  // Rows 0-2: columns 0-2 cleared (0x1F in byte 0); rows 3-5: columns 9-11 cleared (0x8F in
  // byte 1; its last four bits are row padding).
  std::string expected = "\x1F\xFF\x1F\xFF\x1F\xFF\xFF\x8F\xFF\x8F\xFF\x8F";
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(file.doc().hasKey(std::get<ObjectHandle>(made), "/Filter"));
  EXPECT_EQ(file.doc().number(*file.doc().get(std::get<ObjectHandle>(made), "/Width")), 12);
}

TEST(ImageSamplesTest, RawRefusalsAndOverflowGuards) {
  ImageFile file("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "");
  auto text = [](const ImageResult<ObjectHandle>& r) {
    return failureOf(r) ? failureOf(r)->text() : std::string("ok");
  };
  // 4 x 4 pixels of 3 bytes need 48 bytes, so 47 is one too few and 48 is just enough.
  EXPECT_EQ(text(RegionImageRedactor::redactRaw(file.doc(), file.image(), std::string(47, 'a'), 4,
                                                4, {{0, 0, 1}}, 0, ImageFillColor::black)),
            "decode_failed:short_samples");
  EXPECT_EQ(text(RegionImageRedactor::redactRaw(file.doc(), file.image(), std::string(48, 'a'), 4,
                                                4, {{0, 0, 1}}, 0, ImageFillColor::black)),
            "ok");
  // width x components x bits would overflow: no plan at all.
  EXPECT_FALSE(RegionImageRedactor::rawPlan(file.doc(), file.image(), std::int64_t{1} << 61, 1, 0,
                                            ImageFillColor::black));
  // height x rowBytes overflows: short samples, never a wrapped product.
  EXPECT_EQ(text(RegionImageRedactor::redactRaw(file.doc(), file.image(), std::string(48, 'a'),
                                                std::int64_t{1} << 40, std::int64_t{1} << 40,
                                                {{0, 0, 1}}, 0, ImageFillColor::black)),
            "decode_failed:short_samples");
}

TEST(ImageSamplesTest, SampleMappingHelpers) {
  EXPECT_EQ(ImageSamples::nearest(63.75), 64);
  // Halves round away from zero, on the negative side too.
  EXPECT_EQ(ImageSamples::nearest(-2.5), -3);
  EXPECT_EQ(ImageSamples::nearest(0.5), 1);
  // A value beyond the integer range, or one that is no number, gives no result instead of an
  // undefined conversion.
  EXPECT_FALSE(ImageSamples::nearest(1e300));
  EXPECT_FALSE(ImageSamples::nearest(NAN));
  // Both ends of this decode range are equal, so the mapping cannot be inverted by dividing by its
  // width; sample 0 is expected instead.
  ImageSamples::Mapping flat{ImageSamples::Family::gray, {0.5, 0.5}};
  EXPECT_EQ(ImageSamples::samplesFor(flat, {0}, 255), (std::vector<std::int64_t>{0}));
  // Black lies below the range: (0 - 0.5) / 0.5 is -1, which is held at the lowest sample, 0.
  ImageSamples::Mapping narrow{ImageSamples::Family::gray, {0.5, 1}};
  EXPECT_EQ(ImageSamples::samplesFor(narrow, {0}, 255), (std::vector<std::int64_t>{0}));
}

TEST(ImageSamplesTest, InflateAndDeflateRoundTrip) {
  std::string data(5000, 'z');
  std::optional<Bytes> packed = RegionImageRedactor::deflate(data);
  ASSERT_TRUE(packed);
  EXPECT_EQ(RegionImageRedactor::inflate(*packed), data);
  // Data cut short by a single byte must fail as a whole and not return what could be unpacked.
  EXPECT_FALSE(RegionImageRedactor::inflate(packed->substr(0, packed->size() - 1)));
}

}  // namespace
}  // namespace velkano
