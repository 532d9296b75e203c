/*
 * Runs one blocking GET whose sink appends to the local answer, so a transfer that fails midway
 * returns the part of the body received until then.
 */
#include "update/feed_client.h"

namespace velkano {

FeedAnswer CurlFeedClient::fetch(const std::atomic<bool>& cancelled) {
  FeedAnswer answer;
  HttpRequest request;
  request.url = settings_.feedURL();
  request.timeout = settings_.feedTimeout;
  request.limit = settings_.feedLimit;
  request.cancelled = &cancelled;
  request.sink = [&answer](std::string_view bytes) {
    answer.body.append(bytes);
    return true;
  };
  answer.transfer = HttpClient::get(request, settings_);
  return answer;
}

}  // namespace velkano
