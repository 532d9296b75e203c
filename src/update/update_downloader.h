#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "update/update_cache.h"
#include "update/update_settings.h"

namespace velkano {

// A failure the downloader reports itself, or a transport failure with its own description.
struct UpdateDownloadError {
  enum class Kind { httpStatus, cancelled, insecureFinalURL, missingDownload, tooLarge, transport };
  Kind kind = Kind::transport;
  long status = 0;     // httpStatus
  std::string detail;  // transport: the network library's description
  std::string description() const;
  bool operator==(const UpdateDownloadError&) const = default;
};

struct UpdateDownloadResult {
  std::optional<std::filesystem::path> package;  // placed, its signature beside it
  std::optional<UpdateDownloadError> error;
};

// Fetches an update package and then its signature (the package address with ".sig" on its
// path) into the cache's download folder of the version. Each file arrives in an exclusive
// 0600 temporary file in that folder and is renamed into place only while its transfer is
// still wanted. Reports come from the transfer's own thread: progress any number of times,
// completion exactly once.
class UpdateDownloader {
 public:
  using Progress = std::function<void(std::optional<double> fraction, std::int64_t bytes)>;
  using Completion = std::function<void(const UpdateDownloadResult& result)>;

  UpdateDownloader(UpdateSettings settings, UpdateCache cache)
      : settings_(std::move(settings)), cache_(std::move(cache)) {}
  UpdateDownloader(const UpdateDownloader&) = delete;
  UpdateDownloader& operator=(const UpdateDownloader&) = delete;
  // Cancels the running transfer and waits for every transfer thread.
  virtual ~UpdateDownloader();

  // Set before each start; every transfer keeps the callbacks it started with.
  Progress onProgress;
  Completion onCompletion;
  // Test seam: runs on the transfer thread once both files are in place, before completion.
  std::function<void()> onPlacedForTesting;

  // Virtual for the doubles of the transfer flow's tests.
  virtual void start(const std::string& url, const std::string& version);
  // Asks the current transfer to stop; its completion reports `cancelled`, once.
  virtual void cancel();

 private:
  struct Transfer;
  static void run(const std::shared_ptr<Transfer>& transfer);

  UpdateSettings settings_;
  UpdateCache cache_;
  std::mutex lock_;
  std::shared_ptr<Transfer> current_;
  std::vector<std::pair<std::thread, std::shared_ptr<Transfer>>> threads_;
};

}  // namespace velkano
