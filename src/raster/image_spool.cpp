#include "raster/image_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <system_error>

#include "platform/zlib_codec.h"

namespace velkano {

namespace {

std::string decimal(std::uint64_t value) {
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
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits + " 00000 n \n";
}

}  // namespace

ImageSpool::ImageSpool(const std::filesystem::path& output)
    : temp_(TempFile::unnamedIn(folderOf(output))) {
  if (temp_.valid()) {
    // A stream of its own on the file TempFile holds, closed with the stream.
    const int fd = ::fcntl(temp_.descriptor(), F_DUPFD_CLOEXEC, 0);
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && file_ == nullptr) {
      ::close(fd);
    }
  }
  failed_ = file_ == nullptr || !put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

ImageSpool::~ImageSpool() {
  stopThread(true);
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

void ImageSpool::stopThread(bool abandon) {
  if (!thread_) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
    if (abandon) {
      abandon_ = true;
    }
  }
  wake_.notify_all();
  thread_->join();
  thread_.reset();
}

void ImageSpool::waitIdle(std::unique_lock<std::mutex>& lock) {
  idle_.wait(lock, [this] { return !busy_; });
}

bool ImageSpool::valid() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitIdle(lock);
  return file_ != nullptr && !failed_;
}

std::int64_t ImageSpool::imageCount() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitIdle(lock);
  return static_cast<std::int64_t>(images_.size());
}

void ImageSpool::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || busy_; });
    if (!busy_) {
      return;  // stopped with nothing in hand
    }
    // The file's state is this thread's alone while busy_: take() and finish() wait for it.
    lock.unlock();
    const bool written = write(pending_);
    lock.lock();
    if (!written) {
      failed_ = true;
    }
    spare_ = std::move(pending_);
    pending_ = RgbaCanvas();
    busy_ = false;
    idle_.notify_all();
    if (stop_) {
      return;
    }
  }
}

bool ImageSpool::take(RgbaCanvas& canvas) {
  if (canvas.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitIdle(lock);
    failed_ = true;
    return false;
  }
  if (!thread_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (finished_ || failed_ || file_ == nullptr) {
        failed_ = true;
        return false;
      }
    }
    try {
      thread_.emplace([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the image is written here instead.
      return append(canvas);
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  waitIdle(lock);
  if (finished_ || failed_ || file_ == nullptr) {
    failed_ = true;
    return false;
  }
  pending_ = std::move(canvas);
  canvas = std::move(spare_);
  spare_ = RgbaCanvas();
  busy_ = true;
  lock.unlock();
  wake_.notify_one();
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
  offset_ += bytes.size();
  return true;
}

bool ImageSpool::beginObject(int number) {
  offsets_.push_back(offset_);
  return put(decimal(static_cast<std::uint64_t>(number)) + " 0 obj\n");
}

bool ImageSpool::append(const RgbaCanvas& canvas) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    waitIdle(lock);
  }
  if (finished_ || !valid() || canvas.empty()) {
    failed_ = true;
    return false;
  }
  return write(canvas);
}

bool ImageSpool::write(const RgbaCanvas& canvas) {
  const int image = nextNumber();
  const int length = image + 1;
  if (!beginObject(image) ||
      !put("<< /Type /XObject /Subtype /Image /Width " +
           decimal(static_cast<std::uint64_t>(canvas.width())) + " /Height " +
           decimal(static_cast<std::uint64_t>(canvas.height())) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           ref(length) + " >>\nstream\n")) {
    return false;
  }
  ZlibDeflater deflater(kDeflateLevel, [this](std::string_view bytes) { return put(bytes); });
  const std::size_t width = static_cast<std::size_t>(canvas.width());
  std::string row(width * 3, '\0');
  for (int y = 0; y < canvas.height(); ++y) {
    if (abandon_.load(std::memory_order_relaxed)) {
      failed_ = true;
      return false;
    }
    const std::uint8_t* p = canvas.data() + static_cast<std::size_t>(y) * canvas.rowBytes();
    for (std::size_t x = 0; x < width; ++x, p += 4) {
      row[3 * x] = static_cast<char>(p[0]);
      row[3 * x + 1] = static_cast<char>(p[1]);
      row[3 * x + 2] = static_cast<char>(p[2]);
    }
    if (!deflater.write(row)) {
      failed_ = true;
      return false;
    }
  }
  if (!deflater.finish()) {
    failed_ = true;
    return false;
  }
  if (!put("\nendstream\nendobj\n") || !beginObject(length) ||
      !put(decimal(deflater.bytesOut()) + "\nendobj\n")) {
    return false;
  }
  images_.push_back(image);
  return true;
}

bool ImageSpool::finish() {
  stopThread(false);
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
