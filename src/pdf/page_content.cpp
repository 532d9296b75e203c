/*
 * Gathers a page's decoded content bytes, joining the streams of an array in order.
 */
#include "pdf/page_content.h"

namespace velkano {

std::optional<Bytes> PageContent::text(const QPDFDocument& doc, ObjectHandle page) {
  OptHandle contents = doc.get(page, "/Contents");
  if (!contents) {
    return std::nullopt;
  }
  if (doc.isStream(*contents)) {
    return doc.streamData(*contents);
  }
  if (!doc.isArray(*contents)) {
    return std::nullopt;
  }
  Bytes text;
  std::int64_t n = doc.arrayCount(*contents);
  for (std::int64_t i = 0; i < n; ++i) {
    OptHandle item = doc.arrayItem(*contents, i);
    std::optional<Bytes> data = item && doc.isStream(*item) ? doc.streamData(*item) : std::nullopt;
    if (data) {
      text += *data;
      // The line feed keeps tokens of neighbouring streams apart: "q" and "Q" would otherwise run
      // together as "qQ".
      text += '\n';
    }
  }
  return text;
}

}  // namespace velkano
