#include "raster/image_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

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
  if (file_ != nullptr) {
    std::fclose(file_);
  }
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
  if (!valid() || canvas.empty()) {
    failed_ = true;
    return false;
  }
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
  if (!valid()) {
    return false;
  }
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
