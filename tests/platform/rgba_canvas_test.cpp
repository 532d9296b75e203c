#include "platform/rgba_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velkano {
namespace {

TEST(RgbaCanvasTest, ScaledSizes) {
  const double s = 200.0 / 72.0;
  struct Case {
    double width, height, scale;
    PixelRounding rounding;
    std::optional<PixelSize> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {612, 792, s, PixelRounding::truncate, PixelSize{1700, 2200}},
      {595, 842, s, PixelRounding::truncate, PixelSize{1652, 2338}},
      {595, 842, s, PixelRounding::halfAwayFromZero, PixelSize{1653, 2339}},
      {0.1, 0.1, 1, PixelRounding::truncate, PixelSize{1, 1}},
      {2.5, -3, 1, PixelRounding::halfAwayFromZero, PixelSize{3, 1}},
      {2384, 3370, s, PixelRounding::truncate, PixelSize{6622, 9361}},  // A0 fits
      {3370, 4768, s, PixelRounding::truncate, std::nullopt},           // 2A0 does not
      {1e12, 10, 1, PixelRounding::truncate, std::nullopt},
      {nan, 10, 1, PixelRounding::truncate, std::nullopt},
      {1e308, 10, 1e10, PixelRounding::truncate, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RgbaCanvas::scaledSize(c.width, c.height, c.scale, c.rounding), c.expected)
        << c.width << " x " << c.height;
  }
}

TEST(RgbaCanvasTest, ResetMakesAnOpaqueWhiteBitmapOrNothing) {
  RgbaCanvas canvas;
  ASSERT_TRUE(canvas.reset(3, 2));
  EXPECT_EQ(canvas.rowBytes(), 12u);
  EXPECT_EQ(canvas.pixels().size(), 24u);
  for (std::uint8_t byte : canvas.pixels()) {
    EXPECT_EQ(byte, 255);
  }
  // Rows are stored top first: the bottom-left pixel is the first of the last row.
  EXPECT_EQ(canvas.pixel(0, 0), canvas.data() + 12);
  EXPECT_EQ(canvas.pixel(3, 0), nullptr);
  EXPECT_FALSE(canvas.reset(0, 5));
  EXPECT_TRUE(canvas.empty());
  EXPECT_FALSE(canvas.reset(70000, 70000));
}

}  // namespace
}  // namespace velkano
