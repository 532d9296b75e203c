#include "pdf/optional_content_stripper.h"

#include <gtest/gtest.h>

#include "pdf/content_tokenizer.h"

namespace velkano {
namespace {

std::string stripped(const std::string& data) {
  return ContentTokenizer::serialize(
      OptionalContentStripper::strip(ContentTokenizer::tokenize(data)));
}

TEST(OptionalContentStripperTest, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/OC /L1 BDC 0 0 m 10 10 l S EMC q", "q"},
      {"/OC /L1 BDC /Span <</ActualText (x)>> BDC (a) Tj EMC /P BMC (b) Tj EMC EMC Q", "Q"},
      {"/OC /L1 BDC /OC /L2 BDC (in) Tj EMC (still) Tj EMC (after) Tj", "(after)\nTj"},
      {"/Artifact BMC (a) Tj EMC", "/Artifact\nBMC\n(a)\nTj\nEMC"},
      {"/P <</MCID 3>> BDC (a) Tj EMC", "/P\n<<\n/MCID\n3\n>>\nBDC\n(a)\nTj\nEMC"},
      {"/OC <</Type /OCMD>> BDC x EMC", "/OC\n<<\n/Type\n/OCMD\n>>\nBDC\nx\nEMC"},
      {"q /OC /L1 BDC 0 0 m l S", "q"},
      {"/OC /A BDC a EMC b /OC /B BDC c EMC", "b"},
      {"EMC /OC /A BDC EMC", "EMC"},
  };
  for (const auto& [data, expected] : cases) {
    EXPECT_EQ(stripped(data), expected) << data;
  }
}

TEST(OptionalContentStripperTest, StripStream) {
  EXPECT_FALSE(OptionalContentStripper::stripStream("q % comment\n1 0 0 1 0 0 cm Q"));
  auto result = OptionalContentStripper::stripStream("q\n/OC /L BDC (x) Tj EMC  % c\nQ");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "q\nQ");
}

}  // namespace
}  // namespace velkano
