#pragma once

#include <string>

namespace velkano::testing {

// The bytes of resources/sample.pdf, the one-page document to try the tools on: US Letter, four
// lines of Helvetica 12 at y = 720, 700, 680, 660 naming the project "Falcon" twice and the
// account "ACCT-4417-2291", and a 48 x 36 gray image drawn at x 72..216, y 500..608 (points).
// Always the same bytes: resources/README.md describes them and a test compares the file.
std::string sampleDocument();

}  // namespace velkano::testing
