/*
 * Writes rendered pages as images into a temporary PDF that lives as long as its spool, and builds
 * the content that places such an image on a page. Images go in through append(), or through
 * take(), which gives the canvas to the spool's own thread; both routes must produce the same
 * bytes. finish() ends the writing and comes before any reading, and later images are refused. A
 * failed write leaves the spool invalid, and finish() then fails too.
 */
#include "raster/image_spool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "platform/descriptor.h"
#include "raster/image_page_builder.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

TEST(ImageSpoolTest, ImagesReadBackInOrderAndTheFileGoesWithTheSpool) {
  TempDir dir;
  std::filesystem::path path;
  {
    ImageSpool spool(dir.path() / "out.pdf");
    ASSERT_TRUE(spool.valid());
    path = spool.path();
    EXPECT_EQ(folderOf(path), dir.path());
    // Without a name: nothing of it shows in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    RgbaCanvas first;
    first.reset(3, 2);
    // y counts upwards, so y 1 in a canvas two pixels high is the top row. A grey of 0.25 becomes
    // 64, the 0x40 expected below; the other pixels stay white from reset().
    first.fillRect(Rect{0, 1, 1, 1}, 0.25);  // top-left pixel
    RgbaCanvas second;
    second.reset(1, 1);
    ASSERT_TRUE(spool.append(first));
    ASSERT_TRUE(spool.append(second));
    EXPECT_EQ(spool.imageCount(), 2);
    ASSERT_TRUE(spool.finish());
    EXPECT_FALSE(spool.append(second));

    // Opened inside the block because the path is gone once the spool is destroyed.
    QPDFDocument read(path);
    EXPECT_FALSE(read.wasRepaired());
    std::vector<ObjectHandle> images = ImagePageBuilder::spooledImages(read);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(read.number(*read.get(images[0], "/Width")), 3.0);
    EXPECT_EQ(read.number(*read.get(images[0], "/Height")), 2.0);
    EXPECT_EQ(read.name(*read.get(images[0], "/ColorSpace")), "/DeviceRGB");
    EXPECT_EQ(read.number(*read.get(images[0], "/BitsPerComponent")), 8.0);
    // RGB, top row first, alpha dropped.
    std::string expected(18, '\xFF');
    expected[0] = expected[1] = expected[2] = '\x40';
    EXPECT_EQ(read.streamData(images[0]), expected);
    EXPECT_EQ(read.streamData(images[1]), std::string(3, '\xFF'));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ImageSpoolTest, AnEmptyCanvasOrAMissingFolderFails) {
  TempDir dir;
  ImageSpool spool(dir.path() / "out.pdf");
  EXPECT_FALSE(spool.append(RgbaCanvas()));
  EXPECT_FALSE(spool.finish());
  ImageSpool nowhere(dir.path() / "missing" / "out.pdf");
  EXPECT_FALSE(nowhere.valid());
  EXPECT_FALSE(nowhere.finish());
}

// Pages of a few sizes, each with its own pixels, as the rasterizer hands them over.
std::vector<RgbaCanvas> somePages() {
  std::vector<RgbaCanvas> pages;
  const PixelSize sizes[] = {{300, 200}, {1, 1}, {300, 200}, {57, 410}, {640, 3}};
  int k = 0;
  for (const PixelSize& size : sizes) {
    RgbaCanvas& page = pages.emplace_back();
    page.reset(size.width, size.height);
    for (int y = 0; y < size.height; y += 3) {
      // The page number shifts the start, width and grey of the bars, so the two 300 by 200 pages
      // differ. On page 2 the first bar starts at x 2, is 152 wide and has grey 74/255.
      page.fillRect(Rect{static_cast<double>(k % 7), static_cast<double>(y),
                         static_cast<double>(size.width / 2 + k), 1},
                    static_cast<double>((k * 37 + y) % 256) / 255.0);
    }
    ++k;
  }
  return pages;
}

std::string spoolBytes(ImageSpool& spool) {
  std::optional<std::string> bytes = readWholeFile(spool.path().c_str(), std::size_t{1} << 30);
  return bytes ? *bytes : std::string();
}

TEST(ImageSpoolTest, ImagesTakenForTheSpoolsThreadWriteTheBytesAppendWrites) {
  TempDir dir;
  const std::vector<RgbaCanvas> pages = somePages();
  ImageSpool appended(dir.path() / "a.pdf");
  ImageSpool taken(dir.path() / "b.pdf");
  ASSERT_TRUE(appended.valid());
  ASSERT_TRUE(taken.valid());
  RgbaCanvas buffer;
  for (const RgbaCanvas& page : pages) {
    ASSERT_TRUE(appended.append(page));
    // Drawn into whatever buffer the spool handed back, as the rasterizer does.
    buffer.reset(page.width(), page.height());
    // The buffer's size and pixels after take() are up to the spool, so each round resets it and
    // overwrites all of it.
    std::copy(page.pixels().begin(), page.pixels().end(), buffer.data());
    ASSERT_TRUE(taken.take(buffer));
  }
  EXPECT_EQ(taken.imageCount(), static_cast<std::int64_t>(pages.size()));
  ASSERT_TRUE(appended.finish());
  ASSERT_TRUE(taken.finish());
  const std::string bytes = spoolBytes(taken);
  // spoolBytes() returns an empty string when reading fails; without this check two failed reads
  // would compare equal.
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, spoolBytes(appended));
  RgbaCanvas late;
  late.reset(2, 2);
  EXPECT_FALSE(taken.take(late));
  // A refused canvas stays with the caller.
  EXPECT_FALSE(late.empty());  // nothing taken
}

TEST(ImageSpoolTest, AnEmptyCanvasTakenFailsTheSpoolAndASpoolGoesWithAnImageInHand) {
  TempDir dir;
  {
    ImageSpool spool(dir.path() / "out.pdf");
    RgbaCanvas empty;
    EXPECT_FALSE(spool.take(empty));
    EXPECT_FALSE(spool.valid());
    EXPECT_FALSE(spool.finish());
  }
  {
    // Left while its thread may still be writing: the thread is stopped and joined.
    ImageSpool spool(dir.path() / "out.pdf");
    // Four million pixels take far longer to write than to hand over, so the spool is likely
    // destroyed with work still pending.
    RgbaCanvas page;
    ASSERT_TRUE(page.reset(2000, 2000));
    ASSERT_TRUE(spool.take(page));
    ASSERT_TRUE(page.reset(2000, 2000));
    EXPECT_TRUE(spool.take(page));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// While it lives, files of this process cannot grow beyond `bytes` (writes past that fail
// instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Ignored before the limit is lowered, because the signal's default action ends the process.
    // With it ignored, a write past the limit returns an error.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    // Restored after the limit, so no write can meet the low limit with the old handler back in
    // place.
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool set() const { return set_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool set_ = false;
};

// Pixels that do not deflate to much less than they are.
RgbaCanvas noisyPage(int size, std::uint32_t seed) {
  RgbaCanvas page;
  page.reset(size, size);
  std::uint32_t state = seed;
  for (std::size_t k = 0; k < page.pixels().size(); ++k) {
    // A fixed linear congruential sequence: the same seed gives the same page. The top byte is
    // used because the low bits of such a sequence repeat after short periods.
    state = state * 1664525u + 1013904223u;
    page.data()[k] = static_cast<std::uint8_t>(state >> 24);
  }
  return page;
}

TEST(ImageSpoolTest, AFileThatCannotGrowFailsTheSpoolWhetherImagesAreTakenOrAppended) {
  TempDir dir;
  for (bool taken : {false, true}) {
    ImageSpool spool(dir.path() / "out.pdf");
    ASSERT_TRUE(spool.valid());
    // Declared after the spool and so destroyed before it, which lets the spool close under the
    // normal limit. A page holds 200 * 200 * 3 = 120,000 bytes of RGB noise, so two fit in 262,144
    // bytes and the third does not.
    const FileSizeLimit limit(256 << 10);
    ASSERT_TRUE(limit.set());
    bool accepted = true;
    for (std::uint32_t k = 0; k < 8 && accepted; ++k) {
      RgbaCanvas page = noisyPage(200, k);
      accepted = taken ? spool.take(page) : spool.append(page);
    }
    // With take() the write happens on another thread, so the failure may show at a later take()
    // or only in finish(). Either counts.
    EXPECT_FALSE(accepted && spool.finish()) << taken;
    EXPECT_FALSE(spool.valid()) << taken;
    EXPECT_FALSE(spool.finish()) << taken;
  }
}

TEST(ImagePageBuilderTest, ContentPlacesTheImageOverTheMediaBoxInPlainNumbers) {
  // The image fills a unit square, which the matrix scales to the box's width and height and moves
  // to its corner.
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{0, 0, 612, 792}), "q 612 0 0 792 0 0 cm /Im0 Do Q");
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{-10.5, 20, 595.276, 841.89}),
            "q 595.276 0 0 841.89 -10.5 20 cm /Im0 Do Q");
  // A width of -50 from x 100 becomes 50 from x 50. PDF numbers have no exponent form, so 1e-7
  // must be written out in full.
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{100, 200, -50, 1e-7}),
            "q 50 0 0 0.0000001 50 200 cm /Im0 Do Q");
}

}  // namespace
}  // namespace velkano
