/*
 * Checks that NumberText::counted joins a number with the right noun form. The singular goes with
 * 1 alone, so 0, -1 and 11 take the plural.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(NumberText, CountedTakesTheSingularForExactlyOne) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0 pages"}, Case{1, "1 page"}, Case{2, "2 pages"},
                        Case{-1, "-1 pages"}, Case{11, "11 pages"}}) {
    EXPECT_EQ(NumberText::counted(c.value, "page", "pages"), c.text);
  }
  EXPECT_EQ(NumberText::counted(1, "region selection", "region selections"), "1 region selection");
}

}  // namespace
}  // namespace velkano
