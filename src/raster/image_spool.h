#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/rgba_canvas.h"
#include "platform/temp_file.h"

namespace velkano {

// A PDF file of our own without a name in the output's folder (nothing of it outlives the
// object or the process) that collects the rebuilt pages' images one at a
// time, deflated as they are written, so that no image stays in memory: qpdf later copies
// them into the output document and reads their data from here while it writes. The
// catalog lists the images in order under kImagesKey. The file goes with the object.
class ImageSpool {
 public:
  static constexpr std::string_view kImagesKey = "/Images";
  // zlib level of the image data: fast, and about as small as level 6 on scans.
  static constexpr int kDeflateLevel = 1;

  // Creates the spool in the folder of `output` (folderOf: also for an output that is itself
  // a file without a name); check valid(). path() reaches it while the spool lives.
  explicit ImageSpool(const std::filesystem::path& output);
  ~ImageSpool();
  ImageSpool(const ImageSpool&) = delete;
  ImageSpool& operator=(const ImageSpool&) = delete;

  bool valid() const { return file_ != nullptr && !failed_; }
  const std::filesystem::path& path() const { return temp_.path(); }
  std::int64_t imageCount() const { return static_cast<std::int64_t>(images_.size()); }

  // Appends the canvas as a DeviceRGB image, 8 bits per component, /FlateDecode (alpha is
  // dropped: the canvas is opaque). False once anything failed.
  bool append(const RgbaCanvas& canvas);
  // Writes the catalog, cross-reference table and trailer and closes the file; false when
  // anything failed. Nothing may be appended afterwards.
  bool finish();

 private:
  bool put(std::string_view bytes);
  // Starts object `number` at the current offset.
  bool beginObject(int number);
  int nextNumber() { return static_cast<int>(offsets_.size()) + 1; }

  TempFile temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> offsets_;  // offsets_[n - 1]: where object n starts
  std::vector<int> images_;             // object numbers of the images
  bool failed_ = false;
};

}  // namespace velkano
