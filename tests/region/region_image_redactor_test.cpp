/*
 * Checks the redaction of images under page regions on several levels: rendered pages before and
 * after, planned pixel runs, small text and signature helpers, and the objects of the edited
 * document. The render cases run through redactPage() and expectRegionFilled(), which share one
 * fixed placement and region. The document cases build a PDF with documentOf(), describe a drawing
 * with occurrenceOn() and read the entry back with currentImage(). Handles taken before redact()
 * let a test tell the source image from its copy: a redacted entry has to name a new object, a
 * refused one the old object.
 */
#include "region/region_image_redactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "image_test_support.h"
#include "platform/zlib_codec.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::imagePage;
using testing::jpegOf;
using testing::makePixels;
using testing::PdfBuilder;
using testing::TempDir;

// The image is placed on the page box (50, 50) - (250, 150); 200 x 100 pixels, one point each.
const char* kPlacement = "200 0 0 100 50 50";
// The same numbers as kPlacement. The page content uses the text and redact() gets the matrix, so
// the two have to change together.
const AffineTransform kCtm{200, 0, 0, 100, 50, 50};
// The region: page box (100, 80) - (160, 120).
const PagePolygon kRegion{{100, 80}, {160, 80}, {160, 120}, {100, 120}};

// Corners run counter-clockwise from the lower left in page space, where y points up.
PagePolygon box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::string fmt(std::int64_t v) {
  return std::to_string(v);
}

// Smooth patterns, so the JPEG noise stays small.
std::uint8_t smooth(int x, int y, int k) {
  // Rises half a level per pixel and 20 per component. For 200 x 100 pixels and three components
  // the peak is 60 + 99 + 49 + 40 = 248, so the byte does not wrap; a fourth component at that
  // size would reach 268.
  return static_cast<std::uint8_t>(60 + x / 2 + y / 2 + 20 * k);
}

// Both paths lie in the caller's TempDir; the input is kept beside the output so that both can be
// rendered and compared.
struct Run {
  std::filesystem::path input;
  std::filesystem::path output;
  ImageRedactionOutcome outcome;
};

// Redacts /Im0 of page 1 under the polygons and writes the result.
Run redactPage(const TempDir& dir,
               const std::string& pdf,
               const std::vector<PagePolygon>& polygons,
               ImageFillColor fill) {
  Run run;
  run.input = dir.write("in.pdf", pdf);
  run.output = dir.path() / "out.pdf";
  // The lookups dereference their results without a check, so the PDF must have a first page with
  // /Resources, /XObject and /Im0.
  QPDFDocument doc(run.input);
  ObjectHandle page = *doc.page(0);
  ObjectHandle resources = *doc.get(page, "/Resources");
  ObjectHandle image = *doc.get(*doc.get(resources, "/XObject"), "/Im0");
  // One occurrence carries all the polygons. redact() changes the open document, and the write
  // that follows brings the change into the output file.
  run.outcome =
      RegionImageRedactor::redact(doc, {{0, resources, "Im0", image, kCtm, polygons}}, fill);
  doc.write(run.output);
  return run;
}

// Gray levels on the 0 to 255 scale of the render.
int expectedGray(ImageFillColor fill) {
  return fill == ImageFillColor::black ? 0 : 64;
}

// `entries` and `data` make up the image, `extra` the objects it refers to, such as a soft mask.
// The JPEG and JPEG 2000 cases allow margin 18 and noise 16, because lossy coding also changes
// pixels near and away from the fill. The raw cases use margin 4 and noise 0.
struct RenderCase {
  const char* label;
  std::string entries;
  std::string data;
  std::vector<std::pair<std::string, std::string>> extra;
  ImageFillColor fill;
  int margin;  // how far the fill may spread beyond the region, in points
  int noise;   // largest change allowed elsewhere
};

// Checks with poppler's eyes: the region is uniform in the fill colour, the rest of the
// image is as it was.
void expectRegionFilled(const RenderCase& c) {
  SCOPED_TRACE(c.label);
  TempDir dir;
  Run run = redactPage(dir, imagePage(c.entries, c.data, kPlacement, c.extra), {kRegion}, c.fill);
  ASSERT_EQ(run.outcome.redacted, 1);
  // The message reads the first entry, which is fine because gtest evaluates it only when the list
  // is not empty.
  ASSERT_TRUE(run.outcome.unsupported.empty()) << run.outcome.unsupported[0].reason;
  std::optional<testing::GrayRender> before = testing::renderGray(run.input);
  std::optional<testing::GrayRender> after = testing::renderGray(run.output);
  ASSERT_TRUE(before && after);
  // The loops below use page coordinates as pixel positions, so the render must have one pixel per
  // point.
  ASSERT_EQ(after->width, 612);
  int want = expectedGray(c.fill);
  int worstInside = 0;
  int worstBefore = 0;  // the region did not hold the fill colour already
  // Leaves out one pixel along each edge of the region, where antialiasing may mix in the
  // surroundings: x runs from 101 to 158, y from 81 to 118.
  for (int y = 81; y < 119; ++y) {
    for (int x = 101; x < 159; ++x) {
      // Page y points up while rows count down from the top, so y = 81 is row 792 - 1 - 81 = 710.
      worstInside = std::max(worstInside, std::abs(after->at(x, 792 - 1 - y) - want));
      worstBefore = std::max(worstBefore, std::abs(before->at(x, 792 - 1 - y) - want));
    }
  }
  EXPECT_LE(worstInside, 8);
  // Some pixel must have been more than 40 levels away from the fill; otherwise an image that was
  // dark from the start would pass untouched.
  EXPECT_GT(worstBefore, 40);
  int worstOutside = 0;
  long total = 0, count = 0;
  // The image spans x 50 to 250 and y 50 to 150; two pixels along each edge are skipped.
  for (int y = 52; y < 148; ++y) {
    for (int x = 52; x < 248; ++x) {
      // Margin 18 exempts x 82 to 177 and y 62 to 137, margin 4 only x 96 to 163 and y 76 to 123.
      bool near =
          x >= 100 - c.margin && x < 160 + c.margin && y >= 80 - c.margin && y < 120 + c.margin;
      if (near) {
        continue;
      }
      int d = std::abs(after->at(x, 792 - 1 - y) - before->at(x, 792 - 1 - y));
      worstOutside = std::max(worstOutside, d);
      total += d;
      ++count;
    }
  }
  EXPECT_LE(worstOutside, c.noise);
  // Single pixels may reach the noise limit, but the average has to stay far lower: 4.5 for noise
  // 16. With noise 0 the check above already demands equal pixels.
  EXPECT_LE(static_cast<double>(total) / static_cast<double>(count), c.noise / 4.0 + 0.5);
}

std::string sizeEntries(const char* space) {
  return std::string("/Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace ") + space;
}

// Covers one, three and four components, four of them with and without the YCC transform, and a
// JPEG wrapped in Flate.
TEST(RegionImageRedactorRenderTest, JpegImagesAreFilledUnderTheRegion) {
  auto inverted = [](int x, int y, int k) {
    // Actual CMYK: cyan across, black down; stored inverted (Adobe convention).
    int actual = k == 0 ? x : k == 3 ? y : 0;
    // At x = 50, y = 30 the inks C 50 and K 30 are stored as 205 and 225, and the unused M and Y
    // as 255.
    return static_cast<std::uint8_t>(255 - actual);
  };
  // Each pair 1 0 flips a component back on reading, so a black fill has to be stored as K = 0
  // with the other inks at 255.
  std::string cmykDecode =
      sizeEntries("/DeviceCMYK") + " /Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode";
  std::vector<RenderCase> cases = {
      {"gray",
       sizeEntries("/DeviceGray") + " /Filter /DCTDecode",
       jpegOf(200, 100, JpegStoredSpace::grayscale, smooth),
       {},
       ImageFillColor::black,
       18,
       16},
      {"rgb",
       sizeEntries("/DeviceRGB") + " /Filter /DCTDecode",
       jpegOf(200, 100, JpegStoredSpace::ycbcr, smooth),
       {},
       ImageFillColor::darkGray,
       18,
       16},
      {"cmyk inverted",
       cmykDecode,
       jpegOf(200, 100, JpegStoredSpace::cmyk, inverted),
       {},
       ImageFillColor::black,
       18,
       16},
      {"ycck inverted",
       cmykDecode,
       jpegOf(200, 100, JpegStoredSpace::ycck, inverted),
       {},
       ImageFillColor::darkGray,
       18,
       16},
      {"jpeg in flate",
       sizeEntries("/DeviceRGB") + " /Filter [/FlateDecode /DCTDecode]",
       *ZlibCodec::deflate(jpegOf(200, 100, JpegStoredSpace::ycbcr, smooth)),
       {},
       ImageFillColor::black,
       18,
       16},
  };
  for (const RenderCase& c : cases) {
    expectRegionFilled(c);
  }
}

// PNG "Up" prediction of 8-bit rows.
std::string pngUp(const std::vector<std::uint8_t>& pixels, std::size_t rowBytes) {
  std::string out;
  for (std::size_t row = 0; row * rowBytes < pixels.size(); ++row) {
    // Each row starts with its filter type, 2 for Up, so a row of 600 bytes takes 601.
    out.push_back(2);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // The first row has nothing above it and is predicted from zeros. Differences wrap to a
      // byte: 10 under 200 is stored as 66, and 200 + 66 is 10 again modulo 256.
      std::uint8_t above = row == 0 ? 0 : pixels[(row - 1) * rowBytes + i];
      out.push_back(static_cast<char>(pixels[row * rowBytes + i] - above));
    }
  }
  return out;
}

std::string bytesOf(const std::vector<std::uint8_t>& pixels) {
  return std::string(pixels.begin(), pixels.end());
}

// No lossy codec takes part, so pixels beyond the margin must come out identical. The cases cover
// a row predictor, packed palette indices, a soft mask and an inverted /Decode.
TEST(RegionImageRedactorRenderTest, RawImagesAreFilledUnderTheRegion) {
  std::vector<std::uint8_t> rgb = makePixels(200, 100, 3, smooth);
  // 4-bit indices into a palette of 16 grays, two pixels a byte.
  std::string indexed;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; x += 2) {
      // The left pixel goes into the high four bits. Bands are 13 pixels wide, so x = 12 has index
      // 0 and x = 13 index 1, which makes byte 6 of a row 0x01; x = 199 reaches index 15.
      indexed.push_back(static_cast<char>((((x / 13) % 16) << 4) | ((x + 1) / 13 % 16)));
    }
  }
  std::string palette;
  // Steps of 17 spread the 16 grays evenly from 0 to 255, three equal bytes each for DeviceRGB.
  for (int i = 0; i < 16; ++i) {
    palette += std::string(3, static_cast<char>(i * 17));
  }
  std::string paletteHex;
  // The loop variable is unsigned so that bytes above 127 give a shift result from 0 to 15 and not
  // a negative index.
  for (unsigned char ch : palette) {
    const char* digits = "0123456789ABCDEF";
    paletteHex += digits[ch >> 4];
    paletteHex += digits[ch & 15];
  }
  // Alpha equals the column, 0 to 199. The region covers columns 50 to 109, so the page would
  // shine through the fill there unless the mask is changed as well.
  std::vector<std::uint8_t> alpha =
      makePixels(200, 100, 1, [](int x, int, int) { return static_cast<std::uint8_t>(x); });
  std::vector<RenderCase> cases = {
      {"flate with predictor",
       sizeEntries("/DeviceRGB") +
           " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 200 >>",
       *ZlibCodec::deflate(pngUp(rgb, 600)),
       {},
       ImageFillColor::black,
       4,
       0},
      {"indexed",
       "/Width 200 /Height 100 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 <" +
           paletteHex + ">]",
       indexed,
       {},
       ImageFillColor::black,
       4,
       0},
      {"soft mask",
       sizeEntries("/DeviceRGB") + " /SMask 1 0 R",
       bytesOf(rgb),
       {{"/Type /XObject /Subtype /Image /Width 200 /Height 100 /BitsPerComponent 8 "
         "/ColorSpace /DeviceGray",
         bytesOf(alpha)}},
       ImageFillColor::darkGray,
       4,
       0},
      {"inverted gray decode",
       sizeEntries("/DeviceGray") + " /Decode [1 0]",
       bytesOf(makePixels(200, 100, 1, smooth)),
       {},
       ImageFillColor::black,
       4,
       0},
  };
  for (const RenderCase& c : cases) {
    expectRegionFilled(c);
  }
}

// --- Pixel runs ------------------------------------------------------------------------

TEST(RegionImageRedactorTest, FullCoverMarksEveryPixelOneRunPerRow) {
  // The matrix puts the 4 x 3 image on (0, 0) to (4, 3), one unit per pixel. The box reaches past
  // all four sides, so the runs must be cut to the image.
  auto runs = RegionImageRedactor::planRuns(4, 3, {{{4, 0, 0, 3, 0, 0}, {box(-1, -1, 5, 4)}}});
  ASSERT_EQ(failureOf(runs), nullptr);
  EXPECT_EQ(std::get<std::vector<PixelRun>>(runs),
            (std::vector<PixelRun>{{0, 0, 4}, {1, 0, 4}, {2, 0, 4}}));
}

TEST(RegionImageRedactorTest, RunsFollowPixelCentresRowZeroAtTheTop) {
  // The lower-left quarter of a 4 x 4 image at the unit square scaled by 4.
  auto runs = RegionImageRedactor::planRuns(4, 4, {{{4, 0, 0, 4, 0, 0}, {box(0, 0, 2, 2)}}});
  // Pixel centres lie at 0.5, 1.5 and so on. The box takes in the two left columns and the two
  // lowest rows, which are rows 2 and 3 because row 0 is at the top.
  EXPECT_EQ(std::get<std::vector<PixelRun>>(runs), (std::vector<PixelRun>{{2, 0, 2}, {3, 0, 2}}));
  // Overlapping polygons and placements mark a pixel once and merge into one run.
  runs = RegionImageRedactor::planRuns(4, 4,
                                       {{{4, 0, 0, 4, 0, 0}, {box(0, 0, 2, 1), box(1, 0, 3, 1)}},
                                        {{4, 0, 0, 4, 0, 0}, {box(2, 0, 4, 1)}}});
  // The boxes cover x 0 to 2, 1 to 3 and 2 to 4 of the lowest row. Columns 1 and 2 are hit twice,
  // yet one run of four pixels remains.
  EXPECT_EQ(std::get<std::vector<PixelRun>>(runs), (std::vector<PixelRun>{{3, 0, 4}}));
}

// Separates a polygon that covers nothing, which gives an empty list, from input that cannot be
// planned, which gives a failure with a reason.
TEST(RegionImageRedactorTest, RunPlanningRefusals) {
  // Two points enclose no area, so no pixel is marked, and this is not an error.
  EXPECT_TRUE(std::get<std::vector<PixelRun>>(
                  RegionImageRedactor::planRuns(4, 4, {{{4, 0, 0, 4, 0, 0}, {{{0, 0}, {4, 4}}}}}))
                  .empty());
  // The second matrix has determinant 4 * 0 - 0 * 8 = 0, so page points cannot be mapped back to
  // pixels. One such placement fails the whole plan, although the first is sound.
  auto degenerate = RegionImageRedactor::planRuns(
      4, 4, {{{4, 0, 0, 4, 0, 0}, {box(0, 0, 4, 4)}}, {{4, 0, 8, 0, 0, 0}, {box(0, 0, 4, 4)}}});
  ASSERT_NE(failureOf(degenerate), nullptr);
  EXPECT_EQ(failureOf(degenerate)->text(), "unsupported:degenerate_ctm");
  // A zero width is refused even when there are no placements to plan.
  EXPECT_EQ(failureOf(RegionImageRedactor::planRuns(0, 4, {}))->text(), "unsupported:dimensions");
  // A corner that is not a number has to be refused, not treated as covering nothing; it shares
  // its reason with the singular matrix.
  PagePolygon bad{{NAN, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(failureOf(RegionImageRedactor::planRuns(4, 4, {{{4, 0, 0, 4, 0, 0}, {bad}}}))->text(),
            "unsupported:degenerate_ctm");
}

TEST(RegionImageRedactorTest, KeysAndFormMatrixTexts) {
  EXPECT_EQ(RegionImageRedactor::objectIDText(ObjectID::indirect(12, 0)), "indirect(12, 0)");
  EXPECT_EQ(RegionImageRedactor::objectIDText(ObjectID::direct(7)), "direct(7)");
  // Keys have four decimals and keep the sign of a value that rounds to zero: -0.00001 gives
  // -0.0000, which as text differs from 0.0000.
  EXPECT_EQ(RegionImageRedactor::matrixKey({2, 0, 0, 2, 10.5, -0.00001}),
            "2.0000,0.0000,0.0000,2.0000,10.5000,-0.0000");
  // The accepted starts are a JPEG marker with a fourth byte, the JPEG 2000 box header and a bare
  // JPEG 2000 code stream. Three bytes of a JPEG are too few, and a zlib header does not count.
  EXPECT_TRUE(RegionImageRedactor::looksEncoded("\xFF\xD8\xFF\xE0"));
  // The length is given because the data begins with zero bytes, which would end a plain C string
  // at once.
  EXPECT_TRUE(RegionImageRedactor::looksEncoded(std::string("\0\0\0\x0CjP", 6)));
  EXPECT_TRUE(RegionImageRedactor::looksEncoded("\xFF\x4F\xFF\x51"));
  EXPECT_FALSE(RegionImageRedactor::looksEncoded("\xFF\xD8\xFF"));
  EXPECT_FALSE(RegionImageRedactor::looksEncoded("x\x9C\x01\x02"));
}

// --- Groups, refusals and the document ----------------------------------------------------

// A document whose pages draw /Im0 from their own resource dictionaries.
struct Doc {
  TempDir dir;
  std::filesystem::path path;
};

// The sample value 0x80 differs from both fill levels, 0 and 64, so a filled sample can be told
// from an untouched one.
std::string raw8Gray(int w, int h) {
  return std::string(static_cast<std::size_t>(w * h), '\x80');
}

// Entries of the tested image (object 1), and the pages: each page's /Resources text.
std::string documentOf(const std::string& imageEntries,
                       const std::string& imageData,
                       const std::vector<std::string>& pageResources,
                       const std::string& content = "q 100 0 0 100 0 0 cm /Im0 Do Q",
                       const std::vector<std::pair<std::string, std::string>>& more = {}) {
  PdfBuilder b;
  // The resource texts name 1 0 R and 2 0 R literally, so the image has to be added first and the
  // `more` objects right after it.
  b.addStream("/Type /XObject /Subtype /Image " + imageEntries, imageData);  // 1 0 R
  for (const auto& [entries, data] : more) {
    b.addStream(entries, data);  // 2 0 R, ...
  }
  // One content stream serves all the pages, so they differ only in their resources.
  int stream = b.addStream("", content);
  std::vector<int> pages;
  // The page numbers are reserved first because /Kids lists them; the page dictionaries follow
  // once the tree has a number for /Parent.
  for (std::size_t i = 0; i < pageResources.size(); ++i) {
    pages.push_back(b.reserve());
  }
  std::string kids;
  for (int p : pages) {
    kids += PdfBuilder::ref(p) + " ";
  }
  int tree = b.add("<< /Type /Pages /Kids [" + kids + "] /Count " +
                   fmt(static_cast<std::int64_t>(pages.size())) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    b.set(pages[i], "<< /Type /Page /Parent " + PdfBuilder::ref(tree) +
                        " /MediaBox [0 0 612 792] /Resources " + pageResources[i] + " /Contents " +
                        PdfBuilder::ref(stream) + " >>");
  }
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " >>"));
}

// One byte per sample, 64 in all. Drawn at 100 x 100 points, a pixel is 12.5 points wide, which
// the small region boxes in the tests count on.
const char* kGray8 = "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray";
const char* kOwnResources = "<< /XObject << /Im0 1 0 R >> >>";

// The default matrix matches the default content of documentOf(). The default box covers the
// lower-left quarter of the 8 x 8 image: columns 0 to 3 of rows 4 to 7.
ImageOccurrence occurrenceOn(const QPDFDocument& doc,
                             std::int64_t pageIndex,
                             AffineTransform ctm = {100, 0, 0, 100, 0, 0},
                             std::vector<PagePolygon> polygons = {box(0, 0, 50, 50)}) {
  ObjectHandle resources = *doc.get(*doc.page(pageIndex), "/Resources");
  OptHandle xobjects = doc.get(resources, "/XObject");
  OptHandle image = xobjects ? doc.get(*xobjects, "/Im0") : std::nullopt;
  return {pageIndex, resources, "Im0", image.value_or(0), ctm, std::move(polygons)};
}

// Follows the entry anew on each call, so after redact() it returns the image that /Im0 names by
// then.
ObjectHandle currentImage(const QPDFDocument& doc, std::int64_t pageIndex) {
  return *doc.get(*doc.get(*doc.get(*doc.page(pageIndex), "/Resources"), "/XObject"), "/Im0");
}

TEST(RegionImageRedactorTest, TwoDrawingsThroughOneEntryMakeOneCopyWithBothRegions) {
  TempDir dir;
  std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q q 100 0 0 100 200 0 cm /Im0 Do Q";
  QPDFDocument doc(
      dir.write("a.pdf", documentOf(kGray8, raw8Gray(8, 8), {kOwnResources}, content)));
  // Taken before redact(), since afterwards the entry leads to the copy and no longer to the
  // source.
  ObjectHandle source = currentImage(doc, 0);
  // First drawing: its top-left pixel; second: its bottom-right pixel. Both through the same
  // handle of the (direct) resource dictionary, as the page scan hands them over.
  ImageOccurrence first = occurrenceOn(doc, 0, {100, 0, 0, 100, 0, 0}, {box(0, 88, 12, 100)});
  ImageOccurrence second = first;
  second.ctm = {100, 0, 0, 100, 200, 0};
  // Less the shift of 200, the box spans x 88 to 100 and y 0 to 12. Only the centre of column 7,
  // row 7 at (93.75, 6.25) lies inside, which is sample 63.
  second.polygons = {box(288, 0, 300, 12)};
  std::vector<ImageOccurrence> occurrences = {first, second};
  ImageRedactionOutcome outcome =
      RegionImageRedactor::redact(doc, occurrences, ImageFillColor::black);
  // Two drawings count as one here, because they share the entry that is replaced.
  EXPECT_EQ(outcome.redacted, 1);
  EXPECT_TRUE(outcome.unsupported.empty());
  // No drawing uses the source any longer, so its copy takes its place and adds nothing.
  EXPECT_EQ(outcome.retainedCloneBytes, 0);
  ObjectHandle copy = currentImage(doc, 0);
  EXPECT_NE(doc.objectID(copy), doc.objectID(source));
  Bytes samples = *doc.streamData(copy);
  EXPECT_EQ(samples[0], '\0');
  EXPECT_EQ(samples[63], '\0');
  // Sample 36 is row 4, column 4, far from both corners.
  EXPECT_EQ(samples[36], '\x80');                      // rows 3 to 4 stay as they were
  EXPECT_EQ(*doc.streamData(source), raw8Gray(8, 8));  // the source is never changed
}

TEST(RegionImageRedactorTest, OneImageFromTwoDictionariesAndTheRetainedCloneBytes) {
  TempDir dir;
  // Pages 0 and 1 name the image through their own dictionaries; page 2 draws it too.
  std::string pdf =
      documentOf(kGray8, raw8Gray(8, 8), {kOwnResources, kOwnResources, kOwnResources});
  {
    QPDFDocument doc(dir.write("two.pdf", pdf));
    ImageRedactionOutcome outcome = RegionImageRedactor::redact(
        doc, {occurrenceOn(doc, 0), occurrenceOn(doc, 1)}, ImageFillColor::black);
    EXPECT_EQ(outcome.redacted, 2);
    // Each resource dictionary gets a copy of its own, even though both regions are the same.
    EXPECT_NE(doc.objectID(currentImage(doc, 0)), doc.objectID(currentImage(doc, 1)));
    // Two copies of 8 x 8 bytes each.
    EXPECT_EQ(outcome.retainedCloneBytes, 128);  // page 2 still draws the source image
  }
  {
    QPDFDocument doc(dir.write("all.pdf", pdf));
    ImageRedactionOutcome outcome = RegionImageRedactor::redact(
        doc, {occurrenceOn(doc, 0), occurrenceOn(doc, 1), occurrenceOn(doc, 2)},
        ImageFillColor::black);
    EXPECT_EQ(outcome.redacted, 3);
    // With all three pages redacted the source is no longer drawn, so the copies do not count as
    // extra bytes.
    EXPECT_EQ(outcome.retainedCloneBytes, 0);
  }
}

// `more` is added right after the image, so its first entry is object 2, which the soft mask case
// refers to.
struct Refusal {
  const char* label;
  std::string entries;
  std::string data;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> more = {};
};

// Each image is drawn twice through one entry, which has to give two equal reports and leave /Im0
// on the source object.
TEST(RegionImageRedactorTest, RefusedImagesAreReportedPerDrawingAndLeftInPlace) {
  // The first two bytes are a valid zlib header, so the failure comes from the data behind it.
  std::string corruptFlate = "x\x9C garbage that is not deflate data";
  // In "huge" each side is 2^32, so the pixel count would overflow 64 bits. "short" has 56 of 64
  // bytes. The four-bit RGB data has the right length, 8 * 3 * 4 bits or 12 bytes a row and 96 in
  // all, so the format is refused and not the size. The run-length data is well formed: 0x3F
  // copies the next 64 bytes and 0x80 ends it.
  std::vector<Refusal> cases = {
      {"ccitt", "/Width 8 /Height 8 /ImageMask true /Filter /CCITTFaxDecode", "\x00\x01",
       "unsupported:ccitt"},
      {"jbig2", "/Width 8 /Height 8 /ImageMask true /Filter /JBIG2Decode", "\x00\x01",
       "unsupported:jbig2"},
      {"crypt", std::string(kGray8) + " /Filter /Crypt", raw8Gray(8, 8), "unsupported:crypt"},
      {"width 0", "/Width 0 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray", "",
       "unsupported:dimensions"},
      {"huge", "/Width 4294967296 /Height 4294967296 /BitsPerComponent 8 /ColorSpace /DeviceGray",
       raw8Gray(8, 8), "unsupported:dimensions"},
      {"short", kGray8, raw8Gray(8, 7), "decode_failed:short_samples"},
      {"four-bit rgb", "/Width 8 /Height 8 /BitsPerComponent 4 /ColorSpace /DeviceRGB",
       std::string(96, '\0'), "unsupported:raw_format"},
      {"filter left in place", std::string(kGray8) + " /Filter /RunLengthDecode",
       std::string("\x3F") + raw8Gray(8, 8) + "\x80", "decode_failed:stream"},
      {"corrupt flate", std::string(kGray8) + " /Filter /FlateDecode", corruptFlate,
       "decode_failed:stream"},
      {"bad jpeg", std::string(kGray8) + " /Filter /DCTDecode", "\xFF\xD8 not really",
       "decode_failed:image_source"},
      {"unreadable soft mask",
       std::string(kGray8) + " /SMask 2 0 R",
       raw8Gray(8, 8),
       "decode_failed:stream",
       {{"/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
         "/ColorSpace /DeviceGray /Filter /FlateDecode",
         corruptFlate}}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q q 50 0 0 50 0 0 cm /Im0 Do Q";
    QPDFDocument doc(
        dir.write("r.pdf", documentOf(c.entries, c.data, {kOwnResources}, content, c.more)));
    ObjectHandle source = currentImage(doc, 0);
    ImageOccurrence first = occurrenceOn(doc, 0);
    ImageOccurrence second = first;
    second.ctm = {50, 0, 0, 50, 0, 0};
    ImageRedactionOutcome outcome =
        RegionImageRedactor::redact(doc, {first, second}, ImageFillColor::black);
    EXPECT_EQ(outcome.redacted, 0);
    ASSERT_EQ(outcome.unsupported.size(), 2u);
    EXPECT_EQ(outcome.unsupported[0], (UnsupportedImage{0, "Im0", c.reason}));
    EXPECT_EQ(outcome.unsupported[1], outcome.unsupported[0]);
    EXPECT_EQ(doc.objectID(currentImage(doc, 0)), doc.objectID(source));
  }
}

TEST(RegionImageRedactorTest, EntriesThatNameNoImageArePassedOverSilently) {
  TempDir dir;
  PdfBuilder b;
  std::string pdf = documentOf("/Width 1 /Height 1", "", {"<< /XObject << /Im0 2 0 R >> >>"},
                               "/Im0 Do", {{"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""}});
  QPDFDocument doc(dir.write("f.pdf", pdf));
  // /Im0 leads to object 2, a form, and the second occurrence asks for a name that the dictionary
  // lacks. Neither may count as redacted or as unsupported.
  ImageOccurrence form = occurrenceOn(doc, 0);
  ImageOccurrence missing = form;
  missing.name = "Nothing";
  ImageRedactionOutcome outcome =
      RegionImageRedactor::redact(doc, {form, missing}, ImageFillColor::black);
  EXPECT_EQ(outcome.redacted, 0);
  EXPECT_TRUE(outcome.unsupported.empty());
  // An empty list of occurrences is valid input and changes nothing.
  EXPECT_EQ(RegionImageRedactor::redact(doc, {}, ImageFillColor::black).redacted, 0);
}

TEST(RegionImageRedactorTest, CopiesDropAlternatesAndOpiAndKeepColourKeyMasks) {
  TempDir dir;
  // /Alternates and /OPI lead to other renditions of the picture, which could still show what the
  // region covers. The colour key and /Interpolate hold no picture data, so they may stay.
  std::string entries = std::string(kGray8) +
                        " /Alternates [<< /Image 2 0 R >>] /OPI << /2.0 << /F (orig.tif) >> >>"
                        " /Mask [0 10] /Interpolate true";
  QPDFDocument doc(dir.write(
      "a.pdf",
      documentOf(entries, raw8Gray(8, 8), {kOwnResources}, "q 100 0 0 100 0 0 cm /Im0 Do Q",
                 {{"/Type /XObject /Subtype /Image " + std::string(kGray8), raw8Gray(8, 8)}})));
  ASSERT_EQ(
      RegionImageRedactor::redact(doc, {occurrenceOn(doc, 0)}, ImageFillColor::black).redacted, 1);
  ObjectHandle copy = currentImage(doc, 0);
  EXPECT_FALSE(doc.hasKey(copy, "/Alternates"));
  EXPECT_FALSE(doc.hasKey(copy, "/OPI"));
  EXPECT_TRUE(doc.hasKey(copy, "/Interpolate"));
  OptHandle mask = doc.get(copy, "/Mask");
  // An array is a colour key range; a stencil mask would be a stream.
  ASSERT_TRUE(mask && doc.isArray(*mask));
  EXPECT_EQ(arrayNumbers(0, 2, doc, *mask), (std::vector<double>{0, 10}));
}

TEST(RegionImageRedactorTest, StencilAndSoftMasksAreRedactedIntoNewStreams) {
  TempDir dir;
  // The soft mask starts out fully transparent, so the fill would stay invisible unless the mask
  // becomes opaque under the region.
  std::string entries = std::string(kGray8) + " /SMask 2 0 R";
  QPDFDocument doc(dir.write(
      "m.pdf",
      documentOf(
          entries, raw8Gray(8, 8), {kOwnResources}, "q 100 0 0 100 0 0 cm /Im0 Do Q",
          {{"/Type /XObject /Subtype /Image " + std::string(kGray8), std::string(64, '\0')}})));
  ObjectHandle sourceMask = *doc.get(currentImage(doc, 0), "/SMask");
  ASSERT_EQ(
      RegionImageRedactor::redact(doc, {occurrenceOn(doc, 0)}, ImageFillColor::black).redacted, 1);
  ObjectHandle mask = *doc.get(currentImage(doc, 0), "/SMask");
  EXPECT_NE(doc.objectID(mask), doc.objectID(sourceMask));
  Bytes alpha = *doc.streamData(mask);
  // Sample 56 is row 7, column 0, inside the region; sample 0 is row 0, column 0, outside it.
  EXPECT_EQ(static_cast<unsigned char>(alpha[7 * 8]), 255);  // bottom-left: opaque now
  EXPECT_EQ(alpha[0], '\0');                                 // top-right stays
  // The source mask keeps its samples, just as a source image does; the change goes into the new
  // stream.
  EXPECT_EQ(*doc.streamData(sourceMask), std::string(64, '\0'));
}

TEST(RegionImageRedactorTest, DrawnImagesFollowFormsAndSkipOptionalContent) {
  TempDir dir;
  // Three drawings in order: through the form, inside an optional content section, and directly.
  // The middle one must not be listed. The form also names and draws itself, so the scan has to
  // stop there and list its image once.
  std::string content =
      "q 2 0 0 2 0 0 cm /Fm0 Do Q /OC /L1 BDC /Im0 Do EMC q 10 0 0 10 5 5 cm /Im0 Do Q";
  std::string pdf =
      documentOf(kGray8, raw8Gray(8, 8), {"<< /XObject << /Im0 1 0 R /Fm0 2 0 R >> >>"}, content,
                 {{"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 3 0] "
                   "/Resources << /XObject << /Im0 1 0 R /Fm0 2 0 R >> >>",
                   "q 4 0 0 4 0 0 cm /Im0 Do Q /Fm0 Do"}});
  QPDFDocument doc(dir.write("d.pdf", pdf));
  std::vector<ImageOccurrence> drawn = RegionImageRedactor::drawnImages(doc);
  ASSERT_EQ(drawn.size(), 2u);
  // In the form: [4 0 0 4 0 0] x [1 0 0 1 3 0] x [2 0 0 2 0 0].
  EXPECT_EQ(drawn[0].ctm, (AffineTransform{8, 0, 0, 8, 6, 0}));
  EXPECT_EQ(drawn[1].ctm, (AffineTransform{10, 0, 0, 10, 5, 5}));
  EXPECT_EQ(drawn[1].name, "Im0");
  // The scan reports where images are drawn; the polygons are left for the caller to fill in.
  EXPECT_TRUE(drawn[1].polygons.empty());
}

TEST(RegionImageRedactorRenderTest, Jpeg2000BecomesAFilledJpeg) {
  RenderCase c{"jpx",
               "/Width 200 /Height 100 /Filter /JPXDecode",
               testing::jpeg2000Of(200, 100, 3, smooth),
               {},
               ImageFillColor::black,
               18,
               16};
  expectRegionFilled(c);
  // The render shows the right pixels but not how the copy is stored, so a second run checks its
  // dictionary.
  TempDir dir;
  QPDFDocument doc(dir.write("j.pdf", imagePage(c.entries, c.data, kPlacement)));
  ObjectHandle resources = *doc.get(*doc.page(0), "/Resources");
  ImageRedactionOutcome outcome = RegionImageRedactor::redact(
      doc, {{0, resources, "Im0", currentImage(doc, 0), kCtm, {kRegion}}}, ImageFillColor::black);
  ASSERT_EQ(outcome.redacted, 1);
  ObjectHandle copy = currentImage(doc, 0);
  EXPECT_EQ(doc.name(*doc.get(copy, "/Filter")), "/DCTDecode");
  // The source dictionary gave neither bit depth nor colour space, since JPEG 2000 data can carry
  // both. A DCT image needs the entries, so the copy has to gain them.
  EXPECT_EQ(doc.number(*doc.get(copy, "/BitsPerComponent")), 8);
  EXPECT_EQ(doc.name(*doc.get(copy, "/ColorSpace")), "/DeviceRGB");
}

// /SMaskInData 1 says that the data carries its own opacity channel. Such an image is refused as a
// whole and not redacted without its alpha.
TEST(RegionImageRedactorTest, Jpeg2000WithAlphaInsideIsRefused) {
  TempDir dir;
  std::string data = testing::jpeg2000Of(16, 16, 4, smooth, true);
  ASSERT_FALSE(data.empty());
  QPDFDocument doc(dir.write(
      "a.pdf",
      documentOf("/Width 16 /Height 16 /Filter /JPXDecode /SMaskInData 1", data, {kOwnResources})));
  ImageRedactionOutcome outcome =
      RegionImageRedactor::redact(doc, {occurrenceOn(doc, 0)}, ImageFillColor::black);
  ASSERT_EQ(outcome.unsupported.size(), 1u);
  EXPECT_EQ(outcome.unsupported[0].reason, "decode_failed:image_source");
}

TEST(RegionImageRedactorTest, ReencodedJpegKeepsDecodeAndFlateWrapping) {
  TempDir dir;
  std::string jpeg = jpegOf(64, 64, JpegStoredSpace::cmyk, smooth, 80);
  // /ColorTransform 0 says that the four components are stored without a YCC transform. The
  // parameters line up with the filters, so the null belongs to Flate.
  std::string entries =
      "/Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
      "/Decode [1 0 1 0 1 0 1 0] /Filter [/FlateDecode /DCTDecode] "
      "/DecodeParms [null << /ColorTransform 0 >>]";
  QPDFDocument doc(
      dir.write("k.pdf", documentOf(entries, *ZlibCodec::deflate(jpeg), {kOwnResources})));
  ImageRedactionOutcome outcome =
      RegionImageRedactor::redact(doc, {occurrenceOn(doc, 0)}, ImageFillColor::black);
  ASSERT_EQ(outcome.redacted, 1);
  ObjectHandle copy = currentImage(doc, 0);
  OptHandle filters = doc.get(copy, "/Filter");
  ASSERT_TRUE(filters && doc.arrayCount(*filters) == 2);
  // The order matters: Flate is undone first and yields the JPEG. The old parameters described the
  // old data and are not carried over.
  EXPECT_EQ(doc.name(*doc.arrayItem(*filters, 0)), "/FlateDecode");
  EXPECT_EQ(doc.name(*doc.arrayItem(*filters, 1)), "/DCTDecode");
  EXPECT_FALSE(doc.hasKey(copy, "/DecodeParms"));
  EXPECT_EQ(arrayNumbers(0, 8, doc, *doc.get(copy, "/Decode")),
            (std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}));
  // The data is deflated JPEG; under the region (bottom-left) the stored samples are those
  // that decode to black through the inverted /Decode: C = M = Y = 255 inverted, K = 0.
  std::optional<StreamBytes> stored = doc.streamDataGeneralized(copy);
  // A single inflate has to uncover the JPEG, which shows that both layers were written again.
  std::optional<std::string> inner = ZlibCodec::inflate(stored->data, 1 << 24);
  ASSERT_TRUE(inner);
  std::optional<JpegImage> image = JpegCodec::decode(*inner, std::nullopt, 1 << 24);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->stored, JpegStoredSpace::cmyk);
  // Row 63, column 2, four bytes a pixel: (63 * 64 + 2) * 4 = 16136.
  std::size_t bottomLeft = (63 * 64 + 2) * 4;
  // Both bounds leave ten levels for JPEG loss around the stored 255 and 0.
  EXPECT_GE(image->pixels[bottomLeft], 245);
  EXPECT_LE(image->pixels[bottomLeft + 3], 10);
  // The copy may exceed the deflated source by a quarter or by 4096 bytes, whichever allows more:
  // 10000 bytes may grow to 14096, 20000 to 25000.
  EXPECT_LE(stored->data.size(), std::max<std::size_t>(ZlibCodec::deflate(jpeg)->size() * 5 / 4,
                                                       ZlibCodec::deflate(jpeg)->size() + 4096));
}

}  // namespace
}  // namespace velkano
