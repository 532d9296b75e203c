#pragma once

#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QImage>

#include "canvas/shown_document.h"
#include "platform/geometry.h"

namespace velkano {

// One bitmap of the page view: a whole page, or one 1024-px tile of a large page.
struct RenderKey {
  std::int64_t page = 0;
  int zoom = 0;    // scale factor in thousandths
  int ratio = 0;   // device pixel ratio in hundredths
  int tileX = -1;  // -1: the whole page
  int tileY = -1;
  friend auto operator<=>(const RenderKey&, const RenderKey&) = default;
};

struct RenderJob {
  RenderKey key;
  std::shared_ptr<const ShownDocument> document;
  int width = 0;  // pixels
  int height = 0;
  AffineTransform pageToPixel;
  std::uint64_t generation = 0;  // the view's document generation
};

// The one thread that renders pages and reads their characters for the page view. Jobs not
// yet started are replaced by each new list (pages scrolled away and old zooms drop out).
class PageRenderWorker {
 public:
  // Called on the worker thread with each finished job (a null image when rendering failed).
  using Deliver = std::function<void(const RenderJob&, QImage)>;
  explicit PageRenderWorker(Deliver deliver);
  ~PageRenderWorker();
  PageRenderWorker(const PageRenderWorker&) = delete;
  PageRenderWorker& operator=(const PageRenderWorker&) = delete;

  void replaceJobs(std::vector<RenderJob> jobs);
  // Lets the worker drop a document (closing it takes the PDFium lock, which the main thread
  // must not wait for).
  void retire(std::shared_ptr<const ShownDocument> document);
  // Whether a job is waiting or running.
  bool busy() const;

 private:
  void run();

  Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<RenderJob> jobs_;
  std::vector<std::shared_ptr<const ShownDocument>> retired_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velkano
