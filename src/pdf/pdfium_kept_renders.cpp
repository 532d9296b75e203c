/*
 * Stores copies of drawn pages in one process-wide list and finds them again by exact key. The
 * running byte total must change together with the list, because the size limit is checked against
 * it. Nothing here takes the lock: the session argument stands for it, and clearLocked relies on
 * its caller to hold it.
 */
#include "pdf/pdfium_kept_renders.h"

#include <algorithm>
#include <vector>

#include "pdf/pdfium_library.h"

namespace velkano {

namespace {

struct KeptRender {
  PDFiumKeptRenders::Key key;
  RgbaCanvas canvas;
};

// Reached only with the PDFium lock held.
struct KeptRenders {
  std::vector<KeptRender> pages;
  std::size_t bytes = 0;
};

KeptRenders& keptRenders() {
  static KeptRenders* kept = new KeptRenders;  // never destroyed, like the library
  return *kept;
}

// Equal to the last bit: a spec that rounds the same is still another spec.
bool sameKey(const PDFiumKeptRenders::Key& a, const PDFiumKeptRenders::Key& b) {
  return a.file.size == b.file.size && a.file.digest == b.file.digest &&
         a.pageIndex == b.pageIndex && a.media.x == b.media.x && a.media.y == b.media.y &&
         a.media.width == b.media.width && a.media.height == b.media.height && a.scale == b.scale &&
         a.size == b.size;
}

std::size_t bytesOf(const RgbaCanvas& canvas) {
  return canvas.rowBytes() * static_cast<std::size_t>(canvas.height());
}

}  // namespace

const RgbaCanvas* PDFiumKeptRenders::find(const PDFiumSession&, const Key& key) {
  for (const KeptRender& page : keptRenders().pages) {
    if (sameKey(page.key, key)) {
      return &page.canvas;
    }
  }
  return nullptr;
}

void PDFiumKeptRenders::keep(const PDFiumSession& session,
                             const Key& key,
                             const RgbaCanvas& canvas) {
  KeptRenders& kept = keptRenders();
  const std::size_t bytes = bytesOf(canvas);
  // Subtracting from the bound cannot wrap, since the total never exceeds it, while adding a huge
  // size to the total could. With 200 MiB kept, 56 MiB remain, so a 60 MiB page is turned away and
  // nothing older is evicted for it.
  if (canvas.empty() || bytes > maximumBytes - kept.bytes || find(session, key) != nullptr) {
    return;
  }
  kept.pages.push_back(KeptRender{key, canvas});
  kept.bytes += bytes;
}

bool PDFiumKeptRenders::empty(const PDFiumSession&) {
  return keptRenders().pages.empty();
}

void PDFiumKeptRenders::drop(const PDFiumSession&, const Key& key) {
  KeptRenders& kept = keptRenders();
  auto found = std::find_if(kept.pages.begin(), kept.pages.end(),
                            [&](const KeptRender& page) { return sameKey(page.key, key); });
  if (found != kept.pages.end()) {
    // The size has to be taken before the erase, which destroys this canvas or overwrites it with
    // the next one.
    kept.bytes -= bytesOf(found->canvas);
    kept.pages.erase(found);
  }
}

void PDFiumKeptRenders::clearLocked() {
  KeptRenders& kept = keptRenders();
  kept.pages.clear();
  // Clearing alone would leave the list's own storage allocated.
  kept.pages.shrink_to_fit();
  kept.bytes = 0;
}

}  // namespace velkano
