#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/support.h"
#include "model/verification_record.h"

namespace velkano {

// The figures of one finished export pass, handed to the record writer.
struct RedactionSummary {
  SupportMode mode = SupportMode::precision;
  std::int64_t pageCount = 0;
  std::int64_t hitsBefore = 0;
  std::int64_t hitsAfter = 0;
  std::map<std::string, std::int64_t> termHits;
  double elapsed = 0;
  std::int64_t inputBytes = 0;
  std::int64_t outputBytes = 0;
  std::int64_t sizeCreditBytes = 0;
  bool unmarkedPagesPreserved = false;
  bool geometryPreserved = false;
  std::string pdfEngine;
  std::optional<std::string> subsetEngine;
  std::map<std::string, std::string> diagnostics;
  TextRedactionStyle textStyle = TextRedactionStyle::remove;
  ImageRedactionStyle imageStyle = ImageRedactionStyle::solidFill;
  ImageFillColor imageFill = ImageFillColor::black;
  std::optional<BarTone> barTone;
  std::vector<PixelCheckRecord> pixelChecks;

  // Sets the styles of the run: the text style, the image style (always solid fill), the
  // image fill, and the bar tone only for black bars (the other styles draw no bar).
  void setStyles(TextRedactionStyle text, BarTone tone, ImageFillColor fill);

  // The relative growth of the output: (max(0, output - credit) - input) / input, and 0.0
  // when the input size is 0 or negative. A shrunken output gives a negative value.
  double sizeDelta() const;
};

}  // namespace velkano
