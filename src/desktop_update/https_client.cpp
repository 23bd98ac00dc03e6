/*
 * Runs one HTTPS GET through libcurl and reports how it ended. https_get prepares the handle and
 * blocks in curl_easy_perform, which calls on_body for body data. A Transfer on the caller's stack
 * links the two: on_body records the status, the length and any early stop there, and https_get
 * turns curl's final code into the outcome. https_get_text builds on this with a sink that gathers
 * the body into a string.
 */
#include "desktop_update/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/environment.h"

namespace tavrin::updates {
namespace {

// State of one request, reached from on_body through CURLOPT_WRITEDATA. The pointers are borrowed
// from https_get, whose locals outlive the transfer.
struct Transfer {
  CURL* handle;
  const HttpsOptions* options;
  const HttpsSink* sink;
  HttpsResult result;
  bool started = false;
  std::uint64_t received = 0;
};

// Any return value other than the byte count makes curl abort with CURLE_WRITE_ERROR, so each
// refusal stores its outcome before returning 0.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!transfer.started) {
    transfer.started = true;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.result.status);
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Curl reports -1 when the response gave no length; the result's length then stays empty.
    if (length >= 0) transfer.result.length = static_cast<std::uint64_t>(length);
    if (transfer.sink->start && !transfer.sink->start(transfer.result.status, transfer.result.length)) {
      transfer.result.outcome = HttpsResult::Outcome::Stopped;
      return 0;
    }
  }
  transfer.received += bytes;
  // Catches bodies that announced no length. With a limit of 10, chunks of 6 and 5 bytes reach 11,
  // so the second is never passed on; exactly 10 is accepted.
  if (transfer.received > transfer.options->body_limit) {
    transfer.result.outcome = HttpsResult::Outcome::TooLarge;
    return 0;
  }
  if (transfer.sink->chunk && !transfer.sink->chunk(std::string_view(data, bytes))) {
    transfer.result.outcome = HttpsResult::Outcome::Stopped;
    return 0;
  }
  return bytes;
}

void start_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Requests run on worker threads without signals; a server that closes
    // mid-transfer must not end the program.
    platform::ignore_broken_pipes();
    // Must run before the first handle is made; call_once makes concurrent first requests wait for
    // it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace

HttpsResult https_get(const std::string& address, const HttpsOptions& options, const HttpsSink& sink) {
  start_curl();
  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return {};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  // Appending returns the list's head, so ownership is released and taken back around each call.
  for (const auto& header : options.headers) headers.reset(curl_slist_append(headers.release(), header.c_str()));
  Transfer transfer{handle.get(), &options, &sink, {}};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  // Lets curl refuse an announced length over the limit before any body arrives.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.body_limit));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.trusted_certificates.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.trusted_certificates.c_str());
  if (!options.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  // Curl does not copy this list; it has to live until the transfer is over.
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.result.status);
  if (code == CURLE_OK) {
    if (!transfer.started) {
      // An empty body: the sink still learns the status.
      curl_off_t length = -1;
      curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length >= 0) transfer.result.length = static_cast<std::uint64_t>(length);
      if (sink.start && !sink.start(transfer.result.status, transfer.result.length)) {
        transfer.result.outcome = HttpsResult::Outcome::Stopped;
        return transfer.result;
      }
    }
    // Complete speaks only of the transfer: a 404 ends here too, so callers must look at the
    // status themselves.
    transfer.result.outcome = HttpsResult::Outcome::Complete;
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    transfer.result.outcome = HttpsResult::Outcome::TooLarge;
  } else if (code != CURLE_WRITE_ERROR) {
    // A write error is left out because on_body has already stored Stopped or TooLarge, which this
    // would overwrite.
    transfer.result.outcome = HttpsResult::Outcome::Transport;
  }
  return transfer.result;
}

// After any outcome but Complete, body may hold the part that arrived before the end.
HttpsResult https_get_text(const std::string& address, const HttpsOptions& options, std::string& body) {
  body.clear();
  HttpsSink sink;
  sink.chunk = [&](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  return https_get(address, options, sink);
}

}  // namespace tavrin::updates
