// A CFF or OpenType (CFF outlines) program through the subsetter. Input: two option bytes
// (bit 0 of the first: CID-keyed; the other fifteen bits pick glyph names from a list),
// then the program. Checks that a subset program subsets again to itself.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "precision/cff_subsetter.h"

namespace {

// Names the fixture fonts hold (their shown text: "Falcon status report", ...).
constexpr std::array<const char*, 15> kNames{"space", "A", "F", "H", "J", "T", "a",     "c",
                                             "e",     "l", "n", "o", "r", "s", "period"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velkano::CFFSubsetter;
  velkano::fuzz::Input input(data, size);
  unsigned options = input.take16();
  CFFSubsetter::Request request;
  request.cidKeyed = (options & 0x8000u) != 0;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if ((options >> i & 1u) != 0) {
      request.glyphNames.insert(kNames[i]);
    }
  }
  std::optional<velkano::Bytes> subset = CFFSubsetter::subset(input.rest(), request);
  if (subset) {
    std::optional<velkano::Bytes> again = CFFSubsetter::subset(*subset, request);
    velkano::fuzz::check(again.has_value(), "a subset program subsets again");
    velkano::fuzz::check(*again == *subset, "subsetting a subset program changes nothing");
  }
  return 0;
}
