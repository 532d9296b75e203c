#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rgba_canvas.h"
#include "platform/temp_file.h"

namespace velkano {

// A PDF file of our own without a name in the output's folder (nothing of it outlives the
// object or the process) that collects the rebuilt pages' images one at a
// time, deflated as they are written, so that no image stays in memory: qpdf later copies
// them into the output document and reads their data from here while it writes. The
// catalog lists the images in order under kImagesKey. The file goes with the object.
// An image handed over with take() is converted and deflated on the spool's own thread while
// the caller draws the next one; at most one image is in the spool's hands at a time, and
// the file's bytes are those the images would give written one after the other. The spool
// is used from one thread; its own thread is joined by finish() and the destructor.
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

  // Whether nothing failed so far (an image still being written counts once it is done).
  bool valid();
  const std::filesystem::path& path() const { return temp_.path(); }
  // Images written, once the one in hand is done.
  std::int64_t imageCount();

  // Appends the canvas as a DeviceRGB image, 8 bits per component, /FlateDecode (alpha is
  // dropped: the canvas is opaque), written before this returns. False once anything failed.
  bool append(const RgbaCanvas& canvas);
  // Appends the canvas's image as append() does, written on the spool's thread: takes the
  // canvas's pixels once the image before is written, leaving in `canvas` the buffer of an
  // earlier image (or none) for the caller to draw into again. False (nothing taken) for an
  // empty canvas, after finish() or once anything failed; a failure in writing the image
  // shows in the next call or in finish().
  bool take(RgbaCanvas& canvas);
  // Writes the catalog, cross-reference table and trailer and closes the file; false when
  // anything failed. Nothing may be appended afterwards.
  bool finish();

 private:
  // Writes one image object and its length (the file's end is the spool's thread's while it
  // runs); false when anything failed.
  bool write(const RgbaCanvas& canvas);
  bool put(std::string_view bytes);
  // Starts object `number` at the current offset.
  bool beginObject(int number);
  int nextNumber() { return static_cast<int>(offsets_.size()) + 1; }
  // Waits until the spool's thread holds no image; the lock is held.
  void waitIdle(std::unique_lock<std::mutex>& lock);
  // Ends the spool's thread once it has written the image in hand (or gives that image up,
  // failing the spool, when `abandon`) and joins it.
  void stopThread(bool abandon);
  void run();

  TempFile temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> offsets_;  // offsets_[n - 1]: where object n starts
  std::vector<int> images_;             // object numbers of the images
  bool failed_ = false;                 // under mutex_ while the thread runs
  bool finished_ = false;

  // The hand-over to the spool's thread: `pending_` holds the image it is to write (or is
  // writing) while `busy_`; `spare_` a buffer written before, for take() to hand back.
  std::mutex mutex_;
  std::condition_variable wake_;  // an image or the stop for the thread
  std::condition_variable idle_;  // the thread has written its image
  RgbaCanvas pending_;
  RgbaCanvas spare_;
  bool busy_ = false;
  bool stop_ = false;
  std::atomic<bool> abandon_ = false;  // the image in hand is not wanted any more
  std::optional<std::thread> thread_;
};

}  // namespace velkano
