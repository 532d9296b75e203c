#include "platform/geometry.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(RectTest, InfiniteRectangleIsRecognisedAndNotNull) {
  Rect inf = Rect::infinite();
  EXPECT_TRUE(inf.isInfinite());
  EXPECT_FALSE(inf.isNull());
  EXPECT_TRUE(std::isfinite(inf.x) && std::isfinite(inf.width));
  EXPECT_FALSE((Rect{0, 0, 612, 792}).isInfinite());
  EXPECT_FALSE(Rect::null().isInfinite());
  // Everything finite lies inside it.
  EXPECT_EQ(inf.intersection(Rect{10, 20, 30, 40}), (Rect{10, 20, 30, 40}));
}

TEST(RectTest, IntersectionOfDisjointIsNullAndOfTouchingIsZeroSized) {
  Rect page{0, 0, 100, 100};
  EXPECT_TRUE(page.intersection(Rect{200, 200, 10, 10}).isNull());
  Rect edge = page.intersection(Rect{100, 10, 50, 20});
  EXPECT_FALSE(edge.isNull());
  EXPECT_EQ(edge, (Rect{100, 10, 0, 20}));
  // Operands are standardised first.
  EXPECT_EQ(page.intersection(Rect{50, 50, -20, -20}), (Rect{30, 30, 20, 20}));
}

}  // namespace
}  // namespace velkano
