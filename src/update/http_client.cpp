/*
 * Runs one blocking GET on a fresh libcurl handle and turns its outcome into an HttpResult. get
 * sets the options, then curl_easy_perform calls the header, body and progress callbacks, which
 * share one Transfer on get's stack. A refused body piece leaves a flag there, which get reads
 * before the curl code. An HTTP error status is not a failure here: it is only reported in the
 * result.
 */
#include "update/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

namespace velkano {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The global setup must be finished before a handle is made; call_once makes concurrent first
// callers wait for it.
void initializeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpRequest* request = nullptr;
  std::int64_t received = 0;
  // The length the current response announces. A redirect's response has a body of its own,
  // which libcurl counts in its progress figures but never hands to the sink: progress is
  // therefore taken from the sink's bytes and the last response's own length.
  std::optional<std::int64_t> announced;
  // libcurl reports both refusals by onBody as the same write error; these flags keep them apart.
  bool tooLarge = false;
  bool sinkRefused = false;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Each header line of each response, redirects included: a status line begins a response
// (its length not known yet), a Content-Length line gives it.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  // The data has no terminating zero, so the length must come from the arguments.
  std::string_view line(data, bytes);
  constexpr std::string_view kLength = "content-length:";
  if (startsWithNoCase(line, "HTTP/")) {
    transfer->announced.reset();
  } else if (startsWithNoCase(line, kLength)) {
    std::string_view value = line.substr(kLength.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    // The line arrives with its line end, and from_chars must consume the whole value to be
    // accepted: "Content-Length: 1024\r\n" is cut down to "1024".
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                              value.back() == '\t')) {
      value.remove_suffix(1);
    }
    std::int64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // A value such as "12abc", one too large for 64 bits, or 0 leaves the length unknown.
    if (error == std::errc() && end == value.data() + value.size() && length > 0) {
      transfer->announced = length;
    } else {
      transfer->announced.reset();
    }
  }
  return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  std::size_t bytes = size * count;
  // Checked before the piece is counted or handed on, so the sink gets no byte past the limit.
  // With a limit of 100 and 80 received, a piece of 20 passes and one of 21 is refused. A limit of
  // 0 means no cap.
  if (transfer->request->limit > 0 &&
      transfer->received + static_cast<std::int64_t>(bytes) > transfer->request->limit) {
    transfer->tooLarge = true;
    // A count other than the one offered makes libcurl end the transfer.
    return 0;
  }
  transfer->received += static_cast<std::int64_t>(bytes);
  if (transfer->request->sink && !transfer->request->sink(std::string_view(data, bytes))) {
    transfer->sinkRefused = true;
    return 0;
  }
  if (bytes > 0 && transfer->request->progress) {
    transfer->request->progress(transfer->received, transfer->announced);
  }
  return bytes;
}

// Called by libcurl while the transfer runs, also while it waits for data: a cancel ends
// the transfer at once instead of after its timeout.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(context);
  const HttpRequest& request = *transfer->request;
  // A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which failureOf maps to
  // cancelled.
  return request.cancelled != nullptr && request.cancelled->load() ? 1 : 0;
}

HttpResult::Failure failureOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpResult::Failure::none;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpResult::Failure::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return HttpResult::Failure::noNetwork;
    // Also the result when the first address itself is not https.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpResult::Failure::insecureHop;
    // Raised by libcurl's own size check, set in get; a refusal by onBody arrives through the
    // tooLarge flag instead.
    case CURLE_FILESIZE_EXCEEDED:
      return HttpResult::Failure::tooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpResult::Failure::cancelled;
    default:
      return HttpResult::Failure::other;
  }
}

}  // namespace

HttpResult HttpClient::get(const HttpRequest& request, const UpdateSettings& settings) {
  initializeOnce();
  HttpResult result;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    result.failure = HttpResult::Failure::other;
    result.description = "The network library could not be started.";
    return result;
  }
  CURL* handle = easy.get();
  Transfer transfer;
  transfer.request = &request;
  // Zeroed, so an empty first character after the transfer means libcurl wrote no message.
  char errorText[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, "Cache-Control: no-cache"));
  // Appending returns the head of the same list, so ownership is released first; otherwise reset
  // would free the list it is about to hold.
  headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
  std::unique_ptr<curl_slist, ListDeleter> connectTo;
  for (const std::string& entry : settings.connectTo) {
    connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
  }

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // The option above covers the first request, this one the redirects.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(settings.maximumRedirects));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Connecting may take no longer than the whole transfer is allowed.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(request.timeout, settings.connectTimeout).count()));
  if (request.stallTimeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here, so the time is rounded up: 1500 ms becomes 2, and 500 ms
    // becomes 1 rather than 0, which would turn the check off.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((request.stallTimeout.count() + 999) / 1000));
  }
  if (request.limit > 0) {
    // Lets libcurl refuse a body whose announced length is over the limit before reading it;
    // onBody covers a body without a length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limit));
  }
  if (!settings.caFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    // Clears the default certificate directory, so that it adds no roots to those in caFile.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  if (connectTo) {
    // Tests send every host to the loopback server; a proxy from the environment would take
    // the request elsewhere.
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Without this libcurl would not call onProgress, and a cancel would go unnoticed.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(handle);
  // Read after failures too: the status stays 0 when no response came.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
  char* finalURL = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &finalURL) == CURLE_OK &&
      finalURL != nullptr) {
    // The string belongs to the handle, so it is copied before the handle is cleaned up.
    result.finalURL = finalURL;
  }
  result.received = transfer.received;
  // The flags come first because failureOf would turn the write error behind them into other.
  if (transfer.tooLarge) {
    result.failure = HttpResult::Failure::tooLarge;
  } else if (transfer.sinkRefused) {
    result.failure = HttpResult::Failure::writeFailed;
  } else {
    result.failure = failureOf(code);
  }
  if (result.failure != HttpResult::Failure::none) {
    // The buffer's text is more specific than the general one for the code, which serves when the
    // buffer is empty.
    std::string text = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
    if (code == CURLE_TOO_MANY_REDIRECTS) {
      text = "The server redirected too many times.";
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
    result.description = text;
  }
  return result;
}

}  // namespace velkano
