#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_settings.h"

namespace velkano {

// One HTTPS GET through libcurl: https on every hop (at most the settings' redirects), TLS
// checks on, no cached answers, a cap on the body.
struct HttpRequest {
  std::string url;
  std::chrono::milliseconds timeout{10'000};  // the whole transfer
  std::chrono::milliseconds stallTimeout{0};  // no data for this long; 0 = none
  std::int64_t limit = 0;                     // most body bytes accepted
  // Each piece of the body; false stops the transfer as a write failure.
  std::function<bool(std::string_view)> sink;
  // Received and announced bytes of the final response's body (announced absent when
  // unknown), each time received grows; the bodies of redirects never count.
  std::function<void(std::int64_t received, std::optional<std::int64_t> announced)> progress;
  // Set from any thread: the transfer stops within libcurl's next progress call (it calls
  // while waiting too), and fails as `cancelled`.
  const std::atomic<bool>* cancelled = nullptr;
};

struct HttpResult {
  enum class Failure {
    none,
    timedOut,     // CURLE_OPERATION_TIMEDOUT
    noNetwork,    // resolving, connecting, sending or receiving failed
    insecureHop,  // a redirect to another scheme than https was refused
    tooLarge,     // the body passed the limit
    cancelled,
    writeFailed,  // the sink refused
    other,
  };
  Failure failure = Failure::none;
  std::string description;  // of a failure, for people
  long status = 0;          // HTTP status of the last response
  std::string finalURL;     // the address after all redirects
  std::int64_t received = 0;

  bool ok() const { return failure == Failure::none; }
};

struct HttpClient {
  static HttpResult get(const HttpRequest& request, const UpdateSettings& settings);
};

}  // namespace velkano
