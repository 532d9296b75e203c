#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// How an image's sample values map to colours, for working out which samples paint a fill:
// the colour family of the samples and the /Decode ranges in force.
struct ImageSamples {
  enum class Family { gray, rgb, cmyk, lab, index };

  struct Mapping {
    Family family = Family::gray;
    // Two numbers per component: the value of sample 0 and of the largest sample.
    std::vector<double> decode;
  };

  // The mapping for a colour family: the image's /Decode when it holds two numbers per
  // component, else the default ranges (for Lab those of the colour space's /Range; for an
  // index, 0 to maxSample).
  static Mapping mapping(const QPDFDocument& document,
                         ObjectHandle image,
                         Family family,
                         int components,
                         std::int64_t maxSample,
                         bool useDecode);
  // The colour, per component, that a fill of gray level v has in a family (for an index,
  // `index` itself).
  static std::vector<double> fillColour(Family family, double v, std::int64_t index);
  // The samples (0 ... maxSample) nearest to the wanted colour under the mapping.
  static std::vector<std::int64_t> samplesFor(const Mapping& mapping,
                                              const std::vector<double>& wanted,
                                              std::int64_t maxSample);
  // The /Range of a colour space [/Lab << ... >>], defaults filled in; absent for other spaces.
  static std::optional<std::array<double, 4>> labRange(const QPDFDocument& document,
                                                       ObjectHandle colorSpace);
  // Copies an image dictionary's entries into a new image's, except /Length, /Filter,
  // /DecodeParms, and /Alternates and /OPI, which point at other versions of the picture.
  static void copyEntries(QPDFDocument& document, ObjectHandle from, ObjectHandle to);
  // x to the nearest integer, halves away from zero; absent when not finite or out of range.
  static std::optional<std::int64_t> nearest(double x);
};

}  // namespace velkano
