// Writes resources/sample.pdf (or the file given): velkano-make-sample OUT
#include <cstdio>
#include <exception>

#include "support/pdf_builder.h"
#include "support/sample_document.h"

// Builds the sample document and writes it to the one path given; returns 2 for a wrong argument
// count and 1 when building or writing throws.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velkano-make-sample OUT\n", stderr);
    return 2;
  }
  try {
    velkano::testing::writeFile(argv[1], velkano::testing::sampleDocument());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkano-make-sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
