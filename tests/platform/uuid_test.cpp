/*
 * Checks the text form of random UUIDs and that parsing accepts either letter case but writes
 * upper case. Malformed text has to yield no value.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace velkano {
namespace {

TEST(UUIDTest, RandomIsVersionFourUpperCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string text = UUID::random().uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[13], '-');
    EXPECT_EQ(text[18], '-');
    EXPECT_EQ(text[23], '-');
    EXPECT_EQ(text[14], '4');
    // The first digit of the fourth group carries the variant in its top two bits, binary 10,
    // which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    for (char c : text) {
      EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
    }
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(UUIDTest, ParseRoundTripsAndRejectsMalformedText) {
  UUID id = UUID::random();
  EXPECT_EQ(UUID::parse(id.uuidString()), id);
  std::optional<UUID> lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // In turn: empty, no hyphens, one digit short, a letter that is not hexadecimal, and an
  // underscore where the last hyphen belongs.
  for (const char* bad :
       {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"}) {
    EXPECT_FALSE(UUID::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace velkano
