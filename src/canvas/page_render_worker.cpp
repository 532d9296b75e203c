/*
 * Runs a single thread that takes render jobs from the front of a queue, draws each into a reused
 * canvas and hands a copy to the callback. The mutex guards the queue, the retired documents and
 * both flags; rendering, delivery and the release of retired documents happen outside it, so
 * callers wait only for short list operations.
 */
#include "canvas/page_render_worker.h"

#include <cstring>
#include <utility>

#include "platform/rgba_canvas.h"

namespace velkano {

// The thread is the last member declared, so the mutex, queue and flags exist before run() touches
// them.
PageRenderWorker::PageRenderWorker(Deliver deliver)
    : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

PageRenderWorker::~PageRenderWorker() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
    // Waiting jobs are dropped, but a job already running is finished and delivered before join
    // returns.
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void PageRenderWorker::replaceJobs(std::vector<RenderJob> jobs) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
  }
  wake_.notify_all();
}

void PageRenderWorker::retire(std::shared_ptr<const ShownDocument> document) {
  if (!document) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    retired_.push_back(std::move(document));
  }
  wake_.notify_all();
}

bool PageRenderWorker::busy() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_ || !jobs_.empty();
}

void PageRenderWorker::run() {
  RgbaCanvas canvas;
  for (;;) {
    RenderJob job;
    std::vector<std::shared_ptr<const ShownDocument>> retired;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Cleared only on return to the top of the loop, so busy() stays true until the callback has
      // returned.
      running_ = false;
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty() || !retired_.empty(); });
      // Taken before the stop test, so documents retired just before destruction are still
      // released on this thread.
      retired.swap(retired_);
      if (stop_) {
        // Releasing the last reference closes the document, which must not happen while callers
        // may be waiting for the mutex.
        lock.unlock();
        retired.clear();
        return;
      }
      if (jobs_.empty()) {
        lock.unlock();
        retired.clear();
        continue;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
    }
    QImage image;
    const PageGeometry& geometry = job.document->pages[static_cast<std::size_t>(job.key.page)];
    if (canvas.reset(job.width, job.height) &&
        job.document->pdf->render(job.key.page, geometry.media, job.pageToPixel, Rect::null(),
                                  canvas)) {
      image = QImage(job.width, job.height, QImage::Format_RGBX8888);
      // The image needs its own copy because the next job overwrites the canvas; copying by rows
      // allows for different row strides.
      for (int row = 0; row < job.height; ++row) {
        std::memcpy(image.scanLine(row),
                    canvas.data() + canvas.rowBytes() * static_cast<std::size_t>(row),
                    canvas.rowBytes());
      }
    }
    // The page's characters are read with its first bitmap, so that selection and snapping
    // usually find them ready (the page view reads them itself when they are not).
    job.document->pdf->charBoxes(job.key.page);
    deliver_(job, std::move(image));
  }
}

}  // namespace velkano
