#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rgba_canvas.h"
#include "platform/temp_file.h"

namespace velkano {

// A PDF file of our own without a name in the output's folder (nothing of it outlives the
// object or the process) that collects the rebuilt pages' images in order, each deflated as it
// comes, so that only the few images in hand stay in memory: qpdf later copies them into the
// output document and reads their data from here while it writes. The catalog lists the
// images in order under kImagesKey. The file goes with the object.
// Images handed over with take() are converted and deflated on the spool's own threads, a few
// at a time, while the caller draws the next ones; each is deflated alone, exactly as
// append() deflates it, and the images are written in the order they came, so the file's
// bytes do not depend on how the work was shared. The spool is used from one thread; its
// own threads are joined by finish() and the destructor.
class ImageSpool {
 public:
  static constexpr std::string_view kImagesKey = "/Images";
  // zlib level of the image data: fast, and about as small as level 6 on scans.
  static constexpr int kDeflateLevel = 1;
  // The spool's threads, and the most images in their hands (drawn, not yet written).
  static constexpr int kDeflateThreads = 3;
  static constexpr std::size_t kImagesInHand = kDeflateThreads;

  // Creates the spool in the folder of `output` (folderOf: also for an output that is itself
  // a file without a name); check valid(). path() reaches it while the spool lives.
  explicit ImageSpool(const std::filesystem::path& output);
  ~ImageSpool();
  ImageSpool(const ImageSpool&) = delete;
  ImageSpool& operator=(const ImageSpool&) = delete;

  // Whether nothing failed so far, once the images in hand are written.
  bool valid();
  const std::filesystem::path& path() const { return temp_.path(); }
  // Images written, once the images in hand are.
  std::int64_t imageCount();

  // Appends the canvas as a DeviceRGB image, 8 bits per component, /FlateDecode (alpha is
  // dropped: the canvas is opaque), written before this returns. False once anything failed.
  bool append(const RgbaCanvas& canvas);
  // Appends the canvas's image as append() does, deflated on the spool's threads: takes the
  // canvas's pixels once fewer than kImagesInHand images are in hand, leaving in `canvas`
  // the buffer of an earlier image (or none) for the caller to draw into again. False
  // (nothing taken) for an empty canvas, after finish() or once anything failed; a failure
  // in writing the image shows in a later call or in finish().
  bool take(RgbaCanvas& canvas);
  // Writes the catalog, cross-reference table and trailer and closes the file; false when
  // anything failed. Nothing may be appended afterwards.
  bool finish();

 private:
  // One image in hand: its pixels until deflated, then its deflated data.
  struct Job {
    RgbaCanvas canvas;
    int width = 0;
    int height = 0;
    std::string data;
    bool started = false;
    bool done = false;
    bool deflated = false;
    std::exception_ptr error;  // what deflating threw
  };

  // The canvas's RGB rows deflated into `data`; false when zlib fails or `abandon` is set.
  static bool deflate(const RgbaCanvas& canvas,
                      std::string& data,
                      const std::atomic<bool>& abandon);
  // Writes one image object and its length; false when anything failed.
  bool writeImage(int width, int height, std::string_view data);
  bool put(std::string_view bytes);
  // Starts object `number` at the current offset.
  bool beginObject(int number);
  int nextNumber() { return static_cast<int>(offsets_.size()) + 1; }
  // Writes the images in hand that are deflated, in order, up to the first that is not; with
  // `all`, waits for each in turn until none is left. The lock is held on entry and return;
  // what deflating an image threw is thrown here (the lock then released).
  void writeDeflated(std::unique_lock<std::mutex>& lock, bool all);
  // Starts the threads when none runs; false when none could be started.
  bool startThreads();
  // Ends the threads (an image still being deflated is given up) and joins them.
  void stopThreads();
  void work();

  // Reached by the caller's thread only.
  TempFile temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> offsets_;  // offsets_[n - 1]: where object n starts
  std::vector<int> images_;             // object numbers of the images
  bool failed_ = false;
  bool finished_ = false;
  std::vector<std::thread> threads_;

  // Shared with the spool's threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_;           // an image to deflate, or the stop
  std::condition_variable deflated_;       // an image was deflated
  std::deque<std::unique_ptr<Job>> jobs_;  // the images in hand, in order
  RgbaCanvas spare_;                       // a buffer deflated before, for take() to hand back
  bool stop_ = false;
  std::atomic<bool> abandon_ = false;  // the images in hand are not wanted any more
};

}  // namespace velkano
