// GET requests over HTTPS only (redirects included) with a whole-request
// deadline and a cap on the body, streamed to the caller chunk by chunk.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::updates {

struct HttpsOptions {
  std::chrono::milliseconds timeout{12000};  // the whole request, body included
  std::uint64_t body_limit = 1024 * 1024;    // a longer body ends the request
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value"
  // Extra certificates to trust instead of the system's store; set only by
  // the tests' own servers, never by the program.
  std::string trusted_certificates;
};

struct HttpsResult {
  enum class Outcome { Complete, Transport, TooLarge, Stopped };
  Outcome outcome = Outcome::Transport;
  long status = 0;                       // the final response's status
  std::optional<std::uint64_t> length;   // its Content-Length
};

// Receives the final response's status and length before its body, then
// every chunk; answering false stops the request.
struct HttpsSink {
  std::function<bool(long status, std::optional<std::uint64_t> length)> start;
  std::function<bool(std::string_view chunk)> chunk;
};

HttpsResult https_get(const std::string& address, const HttpsOptions& options, const HttpsSink& sink);

// The whole body of a request, at most options.body_limit bytes.
HttpsResult https_get_text(const std::string& address, const HttpsOptions& options, std::string& body);

}  // namespace tavrin::updates
