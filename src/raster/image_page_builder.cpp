/*
 * Replaces what a page shows with a single image and collects such images from a spool document.
 * rebuild() first strips the page's dictionary, then attaches fresh resources and a content
 * stream; the name /Im0 ties the two together and must be the same in both.
 */
#include "raster/image_page_builder.h"

#include <algorithm>
#include <charconv>

#include "raster/image_spool.h"

namespace velkano {

namespace {

// Plain decimal notation, as PDF numbers need it (no exponent).
std::string decimal(double value) {
  // Fixed notation can need over 300 characters, as 1e300 has 301 digits, hence the large buffer.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

std::string ImagePageBuilder::contentFor(const Rect& media) {
  const Rect box = media.standardized();
  // An image fills the unit square, so the matrix scales it to the box and moves it to the corner.
  // A 612 by 792 box at the origin gives "q 612 0 0 792 0 0 cm /Im0 Do Q".
  return "q " + decimal(box.width) + " 0 0 " + decimal(box.height) + " " + decimal(box.minX()) +
         " " + decimal(box.minY()) + " cm /Im0 Do Q";
}

void ImagePageBuilder::rebuild(QPDFDocument& document,
                               ObjectHandle page,
                               ObjectHandle image,
                               const PageGeometry& geometry) {
  for (const std::string& key : document.keys(page)) {
    if (std::find(kKeptPageKeys.begin(), kKeptPageKeys.end(), key) == kKeptPageKeys.end()) {
      document.removeKey(page, key);
    }
  }
  ObjectHandle xobjects = document.newDictionary();
  document.setKey(xobjects, "/Im0", image);
  ObjectHandle resources = document.newDictionary();
  document.setKey(resources, "/XObject", xobjects);
  document.setKey(page, "/Resources", resources);
  document.setKey(page, "/Contents", document.newStream(contentFor(geometry.media)));
}

std::vector<ObjectHandle> ImagePageBuilder::spooledImages(const QPDFDocument& spool) {
  std::vector<ObjectHandle> images;
  OptHandle root = spool.root();
  OptHandle list = root ? spool.get(*root, ImageSpool::kImagesKey) : std::nullopt;
  if (!list) {
    return images;
  }
  const std::int64_t count = spool.arrayCount(*list);
  for (std::int64_t i = 0; i < count; ++i) {
    // Entries that are not streams are left out, so positions in the result can differ from those
    // in the array.
    if (OptHandle item = spool.arrayItem(*list, i); item && spool.isStream(*item)) {
      images.push_back(*item);
    }
  }
  return images;
}

}  // namespace velkano
