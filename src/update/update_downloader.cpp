/*
 * Downloads a package and then its signature on one thread per transfer, and reports the outcome
 * through callbacks. start copies the address, settings, cache and callbacks into a Transfer
 * shared with its thread, so later changes to the downloader don't reach it. run opens the folder
 * and calls fetchInto for each file. cancel only sets a flag, under the same lock that covers each
 * rename, and the thread acts on it at its next check. A failure takes back the files already
 * placed, so a reported package has its signature beside it.
 */
#include "update/update_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/number_text.h"
#include "platform/random.h"
#include "update/http_client.h"
#include "update/update_rules.h"

namespace velkano {

std::string UpdateDownloadError::description() const {
  switch (kind) {
    case Kind::httpStatus:
      return "The download server returned HTTP " + NumberText::integer(status) + ".";
    case Kind::cancelled:
      return "The download was cancelled.";
    case Kind::insecureFinalURL:
      return "The download was redirected to a non-secure address.";
    case Kind::missingDownload:
      return "The downloaded file could not be saved.";
    case Kind::tooLarge:
      return "The download is larger than any Velkano update.";
    case Kind::transport:
      return detail;
  }
  return detail;
}

// The fields of one transfer; a later start makes new ones, so a cancelled transfer can never
// take or change those of its successor.
struct UpdateDownloader::Transfer {
  std::string url;
  std::string version;
  UpdateSettings settings;
  // The empty path is only a starting value; start assigns the real cache before the thread
  // exists.
  UpdateCache cache{std::filesystem::path()};
  Progress onProgress;
  Completion onCompletion;
  std::function<void()> onPlaced;

  // Set under placing, but atomic because the HTTP request reads it through a pointer without that
  // lock.
  std::atomic<bool> cancelled{false};
  // Set as the last step of run, so start can join such a thread almost without waiting.
  std::atomic<bool> done{false};
  std::mutex placing;  // held while a file is renamed into place, and by cancel
  // The files this transfer placed, by identity, so that a cancelled transfer removes its own
  // and never a newer transfer's.
  std::vector<std::pair<std::string, ino_t>> placed;

  bool isCancelled() {
    std::lock_guard<std::mutex> guard(placing);
    return cancelled.load();
  }
};

namespace {

// Looks at the transport failure first, since a status says nothing about a request that broke
// off. Then the status must be 200 to 299: 206 passes, 304 becomes httpStatus.
std::optional<UpdateDownloadError> errorOf(const HttpResult& result) {
  using Failure = HttpResult::Failure;
  using Kind = UpdateDownloadError::Kind;
  switch (result.failure) {
    case Failure::none:
      break;
    case Failure::cancelled:
      return UpdateDownloadError{Kind::cancelled, 0, {}};
    case Failure::insecureHop:
      return UpdateDownloadError{Kind::insecureFinalURL, 0, {}};
    case Failure::tooLarge:
      return UpdateDownloadError{Kind::tooLarge, 0, {}};
    case Failure::writeFailed:
      return UpdateDownloadError{Kind::missingDownload, 0, {}};
    case Failure::timedOut:
    case Failure::noNetwork:
    case Failure::other:
      return UpdateDownloadError{Kind::transport, 0, result.description};
  }
  if (result.status < 200 || result.status > 299) {
    return UpdateDownloadError{Kind::httpStatus, result.status, {}};
  }
  std::optional<URLParts> final = parseURL(result.finalURL);
  // A request that ended on plain http is refused even with status 200. An empty final address
  // skips this test.
  if (!result.finalURL.empty() && (!final || final->scheme != "https")) {
    return UpdateDownloadError{Kind::insecureFinalURL, 0, {}};
  }
  return std::nullopt;
}

}  // namespace

UpdateDownloader::~UpdateDownloader() {
  // cancel takes lock_ itself, so it must run before the guard below; the mutex is not recursive.
  // run and fetchInto never take lock_, so joining under it can't block them. A callback that
  // called start or cancel meanwhile would wait forever, and the downloader must not be destroyed
  // on a transfer thread, which can't join itself.
  cancel();
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& [thread, transfer] : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
}

void UpdateDownloader::start(const std::string& url, const std::string& version) {
  auto transfer = std::make_shared<Transfer>();
  transfer->url = url;
  transfer->version = version;
  transfer->settings = settings_;
  transfer->cache = cache_;
  transfer->onProgress = onProgress;
  transfer->onCompletion = onCompletion;
  transfer->onPlaced = onPlacedForTesting;
  std::lock_guard<std::mutex> guard(lock_);
  // Threads of transfers that have reported their end are joined here.
  std::erase_if(threads_, [](auto& entry) {
    if (entry.second->done.load() && entry.first.joinable()) {
      entry.first.join();
      return true;
    }
    return false;
  });
  // An earlier transfer that still runs is not stopped here, and from now on cancel reaches only
  // the new one.
  current_ = transfer;
  threads_.emplace_back(std::thread([transfer] { run(transfer); }), transfer);
}

void UpdateDownloader::cancel() {
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transfer = current_;
  }
  // lock_ is already released, so waiting for a rename to finish doesn't hold up start. A cancel
  // after the end only sets a flag nobody reads any more.
  if (transfer) {
    std::lock_guard<std::mutex> guard(transfer->placing);
    transfer->cancelled.store(true);
  }
}

namespace {

// Fetches `url` into a new temporary file in `folder` and renames it to `name` unless the
// transfer was cancelled meanwhile. The temporary file never outlives the call.
template <typename TransferT>
std::optional<UpdateDownloadError> fetchInto(TransferT& transfer,
                                             int folder,
                                             const std::string& url,
                                             const std::string& name,
                                             std::int64_t limit,
                                             bool reportProgress) {
  using Kind = UpdateDownloadError::Kind;
  std::string temporary;
  int fd = -1;
  // Only a name that already exists earns another try, up to 16; other errors, such as a missing
  // permission, end the loop at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = "." + name + "." + randomHex(8) + ".part";
    fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    return UpdateDownloadError{Kind::missingDownload, 0, {}};
  }
  Descriptor file(fd);
  // Removes the temporary file on every return until the rename disarms it. It refers to the
  // string above, which is declared earlier and so outlives it.
  struct Cleanup {
    int folder;
    const std::string& name;
    bool armed = true;
    ~Cleanup() {
      if (armed) {
        ::unlinkat(folder, name.c_str(), 0);
      }
    }
  } cleanup{folder, temporary};

  HttpRequest request;
  request.url = url;
  request.timeout = transfer.settings.downloadTimeout;
  request.stallTimeout = transfer.settings.stallTimeout;
  request.limit = limit;
  // Passed by address so that a cancel can stop the request midway. The sink and the progress
  // handler also refer to locals or the transfer, so the request must not outlive this call.
  request.cancelled = &transfer.cancelled;
  request.sink = [&file](std::string_view bytes) { return writeAll(file.fd, bytes); };
  if (reportProgress && transfer.onProgress) {
    request.progress = [&transfer](std::int64_t received, std::optional<std::int64_t> announced) {
      std::optional<double> fraction;
      // Without an announced size of at least 1 the fraction stays absent, which also avoids
      // dividing by zero. 50 of 200 bytes gives 0.25; 250 of 200 is clamped to 1.0.
      if (announced && *announced >= 1) {
        fraction =
            std::clamp(static_cast<double>(received) / static_cast<double>(*announced), 0.0, 1.0);
      }
      transfer.onProgress(fraction, received);
    };
  }
  HttpResult result = HttpClient::get(request, transfer.settings);
  // Tested before the result, because a stopped request may come back as another failure and must
  // still be reported as cancelled.
  if (transfer.cancelled.load()) {
    return UpdateDownloadError{Kind::cancelled, 0, {}};
  }
  if (std::optional<UpdateDownloadError> error = errorOf(result)) {
    return error;
  }
  struct stat info {};
  // The order matters: the bytes are flushed and the inode is read while the file is open, and a
  // failed close is noticed before the file gets its final name.
  if (::fsync(file.fd) != 0 || ::fstat(file.fd, &info) != 0 || ::close(file.release()) != 0) {
    return UpdateDownloadError{Kind::missingDownload, 0, {}};
  }
  std::lock_guard<std::mutex> guard(transfer.placing);
  // Checked again under the lock: a cancel either came first and nothing is renamed, or it waits
  // until the file is recorded in placed.
  if (transfer.cancelled.load()) {
    return UpdateDownloadError{Kind::cancelled, 0, {}};
  }
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    return UpdateDownloadError{Kind::missingDownload, 0, {}};
  }
  cleanup.armed = false;
  // A rename keeps the inode, so the number read before it still identifies the file under its new
  // name.
  transfer.placed.emplace_back(name, info.st_ino);
  return std::nullopt;
}

}  // namespace

void UpdateDownloader::run(const std::shared_ptr<Transfer>& transfer) {
  using Kind = UpdateDownloadError::Kind;
  UpdateDownloadResult result;
  const std::string& version = transfer->version;
  Descriptor folder = transfer->cache.openDownloadFolder(version, true);
  // Derived before any request, so an address without a signature form fails without a download.
  std::optional<std::string> signature = signatureURL(transfer->url);
  if (!folder.valid()) {
    result.error = UpdateDownloadError{Kind::missingDownload, 0, {}};
  } else if (!signature) {
    result.error = UpdateDownloadError{Kind::insecureFinalURL, 0, {}};
  } else {
    result.error = fetchInto(*transfer, folder.fd, transfer->url, UpdateCache::packageName(version),
                             transfer->settings.packageLimit, true);
    if (!result.error) {
      // Fetched only after the package succeeded, and without progress, since its small size would
      // send the fraction back from 1.0 towards 0.
      result.error =
          fetchInto(*transfer, folder.fd, *signature, UpdateCache::signatureName(version),
                    transfer->settings.signatureLimit, false);
    }
    if (!result.error && transfer->onPlaced) {
      transfer->onPlaced();
    }
    // A cancel that came after placement still wins: the files it placed go again (only
    // those it placed itself, by identity).
    if (!result.error && transfer->isCancelled()) {
      result.error = UpdateDownloadError{Kind::cancelled, 0, {}};
    }
    // Covers partial success too: if the signature request returns 404, the package placed just
    // before is removed again.
    if (result.error) {
      std::lock_guard<std::mutex> guard(transfer->placing);
      for (const auto& [name, inode] : transfer->placed) {
        struct stat info {};
        if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_ino == inode) {
          ::unlinkat(folder.fd, name.c_str(), 0);
        }
      }
    } else {
      result.package = transfer->cache.downloadFileURL(version);
    }
  }
  if (transfer->onCompletion) {
    transfer->onCompletion(result);
  }
  transfer->done.store(true);
}

}  // namespace velkano
