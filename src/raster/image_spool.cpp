/*
 * Writes a PDF file front to back, noting where each object starts so that finish() can build the
 * cross-reference table. take() queues a canvas as a job, a worker thread deflates it, and the
 * caller's thread writes the finished jobs from the front of the queue, which keeps the images in
 * order. The workers never touch the file; they share the queue, the spare canvas and the stop
 * flag under one mutex. Calls that need the state up to date drain the queue first. A failure
 * sticks and makes later writes refuse.
 */
#include "raster/image_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <string>
#include <system_error>

#include "platform/zlib_codec.h"

namespace velkano {

namespace {

std::string decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the buffer suffices.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string ref(int number) {
  return decimal(static_cast<std::uint64_t>(number)) + " 0 R";
}

// A cross-reference entry: ten-digit offset, generation, in use, two-byte line end.
std::string xrefEntry(std::uint64_t offset) {
  std::string digits = decimal(offset);
  // Entries must be exactly 20 bytes long, because readers find them by position: offset 15
  // becomes 0000000015, followed by the fixed 10 bytes.
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits + " 00000 n \n";
}

}  // namespace

ImageSpool::ImageSpool(const std::filesystem::path& output)
    : temp_(TempFile::unnamedIn(folderOf(output))) {
  if (temp_.valid()) {
    // A stream of its own on the file TempFile holds, closed with the stream.
    const int fd = ::fcntl(temp_.descriptor(), F_DUPFD_CLOEXEC, 0);
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    // When fdopen fails, the descriptor has no stream to close it, so it is closed here.
    if (fd >= 0 && file_ == nullptr) {
      ::close(fd);
    }
  }
  // The comment line with bytes above 127 tells tools that the file is binary. The header goes
  // through put() so that it counts in the offsets.
  failed_ = file_ == nullptr || !put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

ImageSpool::~ImageSpool() {
  // The threads use the members, so they are joined before anything is torn down.
  stopThreads();
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool ImageSpool::startThreads() {
  if (!threads_.empty()) {
    return true;
  }
  try {
    for (int k = 0; k < kDeflateThreads; ++k) {
      threads_.emplace_back([this] { work(); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for still share the work; none leaves it to append().
  }
  return !threads_.empty();
}

void ImageSpool::stopThreads() {
  if (threads_.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set under the mutex, so that a worker cannot miss the stop between testing its condition and
    // going to sleep. abandon_ is what a worker busy deflating looks at.
    stop_ = true;
    abandon_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
  threads_.clear();
}

void ImageSpool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    work_.wait(lock, [&] {
      if (stop_) {
        return true;
      }
      // The search runs from the front, so the oldest image not yet started is taken first, the
      // one the writer will need soonest.
      for (const std::unique_ptr<Job>& waiting : jobs_) {
        if (!waiting->started) {
          job = waiting.get();
          return true;
        }
      }
      return false;
    });
    if (stop_) {
      return;
    }
    // The job's pixels and data are this thread's alone until it is done (a job stays in
    // jobs_, and in place, until then).
    job->started = true;
    lock.unlock();
    // Nothing may leave the thread: what deflating throws (memory running out) is thrown to
    // the caller when the image's turn to be written comes, as append() would throw it.
    bool deflated = false;
    try {
      deflated = deflate(job->canvas, job->data, abandon_);
    } catch (...) {
      job->error = std::current_exception();
    }
    RgbaCanvas used = std::move(job->canvas);
    job->canvas = RgbaCanvas();
    lock.lock();
    job->deflated = deflated;
    job->done = true;
    // One spare buffer is held at most; a further one is freed with the local canvas.
    if (spare_.empty()) {
      spare_ = std::move(used);
    }
    deflated_.notify_all();
  }
}

bool ImageSpool::deflate(const RgbaCanvas& canvas,
                         std::string& data,
                         const std::atomic<bool>& abandon) {
  ZlibDeflater deflater(kDeflateLevel, [&data](std::string_view bytes) {
    data.append(bytes);
    return true;
  });
  const std::size_t width = static_cast<std::size_t>(canvas.width());
  std::string row(width * 3, '\0');
  for (int y = 0; y < canvas.height(); ++y) {
    // Tested once per row, so stopping waits for one row at most in each thread. Relaxed order is
    // enough because the flag guards no other data.
    if (abandon.load(std::memory_order_relaxed)) {
      return false;
    }
    const std::uint8_t* p = canvas.data() + static_cast<std::size_t>(y) * canvas.rowBytes();
    for (std::size_t x = 0; x < width; ++x, p += 4) {
      // Packs four-byte pixels into three: pixel 2 moves from bytes 8 to 10 of the canvas row to
      // bytes 6 to 8 of the output row.
      row[3 * x] = static_cast<char>(p[0]);
      row[3 * x + 1] = static_cast<char>(p[1]);
      row[3 * x + 2] = static_cast<char>(p[2]);
    }
    if (!deflater.write(row)) {
      return false;
    }
  }
  return deflater.finish();
}

void ImageSpool::writeDeflated(std::unique_lock<std::mutex>& lock, bool all) {
  while (!jobs_.empty()) {
    if (!jobs_.front()->done) {
      if (!all) {
        return;
      }
      // Waiting for the front job alone keeps the order; later jobs may already be done. The
      // caller's thread is the only one that removes jobs, so front() stays valid during the wait.
      deflated_.wait(lock, [this] { return jobs_.front()->done; });
    }
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    // The file is written without the lock, so the workers can go on meanwhile.
    lock.unlock();
    if (job->error) {
      // Recorded before the throw, so that the spool stays failed if the caller catches the
      // exception.
      failed_ = true;
      std::rethrow_exception(job->error);
    }
    if (!job->deflated || !writeImage(job->width, job->height, job->data)) {
      failed_ = true;
    }
    job.reset();
    lock.lock();
  }
}

bool ImageSpool::valid() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A failed image is noticed only when its turn to be written comes, so the queue is drained
  // before the answer is given.
  writeDeflated(lock, true);
  return file_ != nullptr && !failed_;
}

std::int64_t ImageSpool::imageCount() {
  std::unique_lock<std::mutex> lock(mutex_);
  writeDeflated(lock, true);
  return static_cast<std::int64_t>(images_.size());
}

bool ImageSpool::take(RgbaCanvas& canvas) {
  // append() refuses the bad cases and records the failure; when no thread could be started, it
  // does the work itself. Because finished_ is tested before startThreads(), no threads come back
  // after finish().
  if (canvas.empty() || finished_ || failed_ || file_ == nullptr || !startThreads()) {
    return append(canvas);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    writeDeflated(lock, false);
    // Past this test the queue is full and so not empty, which the front() in the wait relies on.
    if (failed_ || jobs_.size() < kImagesInHand) {
      break;
    }
    deflated_.wait(lock, [this] { return jobs_.front()->done; });
  }
  if (failed_) {
    return false;
  }
  auto job = std::make_unique<Job>();
  // The size is copied now because the worker gives the canvas away before the image is written.
  job->width = canvas.width();
  job->height = canvas.height();
  job->canvas = std::move(canvas);
  canvas = std::move(spare_);
  spare_ = RgbaCanvas();
  jobs_.push_back(std::move(job));
  lock.unlock();
  work_.notify_one();
  return true;
}

bool ImageSpool::append(const RgbaCanvas& canvas) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Images taken earlier go into the file first, otherwise this one would overtake them.
    writeDeflated(lock, true);
  }
  if (finished_ || file_ == nullptr || failed_ || canvas.empty()) {
    failed_ = true;
    return false;
  }
  std::string data;
  if (!deflate(canvas, data, abandon_) || !writeImage(canvas.width(), canvas.height(), data)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool ImageSpool::put(std::string_view bytes) {
  if (failed_ || file_ == nullptr) {
    return false;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    return false;
  }
  // Advanced only after a complete write, so it equals the position of the next byte in the file.
  offset_ += bytes.size();
  return true;
}

bool ImageSpool::beginObject(int number) {
  // The table is indexed by position, so objects must be begun in number order, each with the
  // number nextNumber() would give.
  offsets_.push_back(offset_);
  return put(decimal(static_cast<std::uint64_t>(number)) + " 0 obj\n");
}

bool ImageSpool::writeImage(int width, int height, std::string_view data) {
  // Each image uses two numbers, its own and the next for its length: the first image is 1 with
  // length 2, the second 3 with length 4.
  const int image = nextNumber();
  const int length = image + 1;
  if (!beginObject(image) ||
      !put("<< /Type /XObject /Subtype /Image /Width " +
           decimal(static_cast<std::uint64_t>(width)) + " /Height " +
           decimal(static_cast<std::uint64_t>(height)) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           ref(length) + " >>\nstream\n") ||
      !put(data) || !put("\nendstream\nendobj\n") || !beginObject(length) ||
      !put(decimal(data.size()) + "\nendobj\n")) {
    return false;
  }
  images_.push_back(image);
  return true;
}

bool ImageSpool::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    writeDeflated(lock, true);
  }
  // Comes after the drain, because stopping abandons images still being deflated.
  stopThreads();
  spare_ = RgbaCanvas();
  if (finished_ || file_ == nullptr || failed_) {
    finished_ = true;
    return false;
  }
  finished_ = true;
  const int pages = nextNumber();
  const int catalog = pages + 1;
  std::string list;
  for (int image : images_) {
    list += ref(image) + " ";
  }
  if (!beginObject(pages) || !put("<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n") ||
      !beginObject(catalog) ||
      !put("<< /Type /Catalog /Pages " + ref(pages) + " " + std::string(kImagesKey) + " [" + list +
           "] >>\nendobj\n")) {
    return false;
  }
  const std::uint64_t xref = offset_;
  // The count includes the free entry for object 0. Two images make objects 1 to 4, the page tree
  // is 5 and the catalog 6, so the size is 7.
  std::string table = "xref\n0 " + decimal(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  for (std::uint64_t at : offsets_) {
    table += xrefEntry(at);
  }
  table += "trailer\n<< /Size " + decimal(offsets_.size() + 1) + " /Root " + ref(catalog) +
           " >>\nstartxref\n" + decimal(xref) + "\n%%EOF\n";
  if (!put(table)) {
    return false;
  }
  const bool closed = std::fflush(file_) == 0 && std::fclose(file_) == 0;
  file_ = nullptr;
  failed_ = failed_ || !closed;
  return !failed_;
}

}  // namespace velkano
