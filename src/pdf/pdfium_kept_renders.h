#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf/file_digest.h"
#include "platform/geometry.h"
#include "platform/rgba_canvas.h"

namespace velkano {

class PDFiumSession;

// Pages PDFiumRenderer has drawn, kept while a PDFiumReadScope lives so that a later draw of
// the same page of a file with the same bytes, with the same render spec to the last bit,
// is a copy of the first instead of a new drawing (PDFium draws a page the same way every
// time). At most maximumBytes of pixels are kept; a page that does not fit is not kept. Every
// call is made inside a session (the PDFium lock guards what is kept); everything goes when
// the last read scope ends.
struct PDFiumKeptRenders {
  static constexpr std::size_t maximumBytes = std::size_t{256} << 20;

  // Which drawing of which file: the file's bytes (their digest and length), the page and the
  // render spec (media box, scale and pixel size).
  struct Key {
    FileDigest::Contents file;
    std::int64_t pageIndex = 0;
    Rect media;
    double scale = 1;
    PixelSize size;
  };

  // The page kept under `key`; null when none is. Valid until the next call.
  static const RgbaCanvas* find(const PDFiumSession& session, const Key& key);
  // Keeps a copy of `canvas` under `key` (once) when the pixels kept stay within the bound.
  static void keep(const PDFiumSession& session, const Key& key, const RgbaCanvas& canvas);
  // Whether nothing is kept.
  static bool empty(const PDFiumSession& session);
  // Lets the page kept under `key` go.
  static void drop(const PDFiumSession& session, const Key& key);
  // Lets every kept page go; with the PDFium lock held.
  static void clearLocked();
};

}  // namespace velkano
