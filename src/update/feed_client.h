#pragma once

#include <atomic>
#include <string>

#include "update/http_client.h"
#include "update/update_settings.h"

namespace velkano {

// What one feed request brought back.
struct FeedAnswer {
  HttpResult transfer;
  std::string body;
};

// Fetches the update feed; blocks, so it runs away from the main queue. A fetch stops early,
// as a cancelled transfer, once `cancelled` is set (the checker that asked for it is gone).
class FeedClient {
 public:
  virtual ~FeedClient() = default;
  virtual FeedAnswer fetch(const std::atomic<bool>& cancelled) = 0;
};

// GET of the settings' feed address: no cached answer, the feed timeout, at most the feed
// limit of bytes.
class CurlFeedClient : public FeedClient {
 public:
  explicit CurlFeedClient(UpdateSettings settings) : settings_(std::move(settings)) {}
  FeedAnswer fetch(const std::atomic<bool>& cancelled) override;

 private:
  UpdateSettings settings_;
};

}  // namespace velkano
