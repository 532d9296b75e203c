#include "raster/image_spool.h"

#include <gtest/gtest.h>

#include "pdf/qpdf_document.h"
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
    first.fillRect(Rect{0, 1, 1, 1}, 0.25);  // top-left pixel
    RgbaCanvas second;
    second.reset(1, 1);
    ASSERT_TRUE(spool.append(first));
    ASSERT_TRUE(spool.append(second));
    EXPECT_EQ(spool.imageCount(), 2);
    ASSERT_TRUE(spool.finish());
    EXPECT_FALSE(spool.append(second));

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

TEST(ImagePageBuilderTest, ContentPlacesTheImageOverTheMediaBoxInPlainNumbers) {
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{0, 0, 612, 792}), "q 612 0 0 792 0 0 cm /Im0 Do Q");
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{-10.5, 20, 595.276, 841.89}),
            "q 595.276 0 0 841.89 -10.5 20 cm /Im0 Do Q");
  EXPECT_EQ(ImagePageBuilder::contentFor(Rect{100, 200, -50, 1e-7}),
            "q 50 0 0 0.0000001 50 200 cm /Im0 Do Q");
}

}  // namespace
}  // namespace velkano
