// ToUnicode CMap text through the parser. Checks that every mapped text is UTF-8 and within
// the destination bound, and that the UTF-16 reading of any bytes is UTF-8.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "pdf/to_unicode_parser.h"
#include "pdf/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velkano::ToUnicodeParser;
  using velkano::Utf8;
  using velkano::fuzz::check;
  velkano::fuzz::Input input(data, size);
  for (const auto& [code, text] : ToUnicodeParser::parse(input.rest())) {
    check(code >= 0, "codes are not negative");
    check(Utf8::isValid(text), "mapped text is UTF-8");
    // Each UTF-16 unit of a destination gives at most three bytes of UTF-8.
    check(text.size() <= ToUnicodeParser::maxDestinationBytes / 2 * 3,
          "mapped text is no longer than a destination may be");
  }
  check(Utf8::isValid(ToUnicodeParser::utf16BE(input.rest())), "UTF-16 reading is UTF-8");
  if (std::optional<velkano::Bytes> bytes = ToUnicodeParser::hexBytes(input.rest())) {
    check(bytes->size() == (input.rest().size() + 1) / 2, "two digits make one byte");
  }
  return 0;
}
