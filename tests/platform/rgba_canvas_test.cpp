#include "platform/rgba_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// The canvas as text, top row first: '#' black, '+' other gray, '.' white.
std::string picture(const RgbaCanvas& canvas) {
  std::string out;
  for (int y = canvas.height() - 1; y >= 0; --y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const std::uint8_t* p = canvas.pixel(x, y);
      out += p[0] == 0 ? '#' : p[0] == 255 ? '.' : '+';
    }
    out += '\n';
  }
  return out;
}

TEST(RgbaCanvasTest, GrayBytesRoundAndStayOpaque) {
  EXPECT_EQ(RgbaCanvas::grayByte(0.0), 0);
  EXPECT_EQ(RgbaCanvas::grayByte(0.25), 64);
  EXPECT_EQ(RgbaCanvas::grayByte(0.5), 128);
  EXPECT_EQ(RgbaCanvas::grayByte(1.0), 255);
  RgbaCanvas canvas;
  ASSERT_TRUE(canvas.reset(2, 1));
  canvas.fillRect(Rect{0, 0, 1, 1}, 0.25);
  const std::uint8_t* p = canvas.pixel(0, 0);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{64, 64, 64, 255}));
}

TEST(RgbaCanvasTest, RectangleFillsCoverEveryPixelTheyTouch) {
  RgbaCanvas canvas;
  ASSERT_TRUE(canvas.reset(6, 4));
  canvas.fillRect(Rect{1.5, 0.2, 1, 0.1}, 0);  // touches columns 1 and 2 of the bottom row
  canvas.fillRect(Rect{5.9, 3.9, 10, 10}, 0);  // runs off the top-right corner
  canvas.fillRect(Rect{-5, 2, 5, 1}, 0);       // ends exactly at column 0: touches nothing
  canvas.fillRect(Rect{3, 1, 0, 2}, 0);        // no area
  EXPECT_EQ(picture(canvas),
            ".....#\n"
            "......\n"
            "......\n"
            ".##...\n");
}

TEST(RgbaCanvasTest, StrokeIsOnePixelInsideTheFilledPixels) {
  RgbaCanvas canvas;
  ASSERT_TRUE(canvas.reset(7, 5));
  canvas.strokeRect(Rect{0.5, 0.5, 5, 4}, 0.5);
  canvas.strokeRect(Rect{6.2, -3, 5, 5}, 0);  // its left and top edges lie on the canvas
  EXPECT_EQ(picture(canvas),
            "++++++.\n"
            "+....+.\n"
            "+....+.\n"
            "+....+#\n"
            "++++++#\n");
}

TEST(RgbaCanvasTest, PolygonsFillPixelCentresUnderTheNonZeroRule) {
  RgbaCanvas canvas;
  ASSERT_TRUE(canvas.reset(8, 8));
  // A five-pointed star drawn in one stroke: its centre winds twice and is filled.
  const double pi = std::acos(-1.0);
  std::vector<Point> star;
  for (int k = 0; k < 5; ++k) {
    const double angle = pi / 2 + k * 4 * pi / 5;
    star.push_back({4 + 4 * std::cos(angle), 4 + 4 * std::sin(angle)});
  }
  canvas.fillPolygon(star, 0);
  EXPECT_EQ(canvas.pixel(4, 4)[0], 0);
  EXPECT_EQ(canvas.pixel(0, 0)[0], 255);
  // A triangle: centres strictly left of the hypotenuse x + y = 4 only.
  ASSERT_TRUE(canvas.reset(5, 5));
  const std::vector<Point> triangle{{0, 0}, {4, 0}, {0, 4}};
  canvas.fillPolygon(triangle, 0);
  EXPECT_EQ(picture(canvas),
            ".....\n"
            ".....\n"
            "#....\n"
            "##...\n"
            "###..\n");
  // Fewer than three points, or a point not finite: nothing.
  ASSERT_TRUE(canvas.reset(3, 3));
  canvas.fillPolygon(std::vector<Point>{{0, 0}, {3, 3}}, 0);
  canvas.fillPolygon(std::vector<Point>{{0, 0}, {3, 0}, {0, std::nan("")}}, 0);
  EXPECT_EQ(picture(canvas), "...\n...\n...\n");
}

}  // namespace
}  // namespace velkano
