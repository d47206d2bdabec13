#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::service {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpError {
  std::string message;
  // The body grew past the caller's limit; the transfer was cut short.
  bool too_large = false;
  // The response's status when it was known before the transfer ended.
  long status = 0;
};

struct HttpRequest {
  std::string url;
  // Whole request, connection to last byte.
  std::chrono::milliseconds total_timeout{15'000};
  std::size_t body_limit = 1u << 20;
  // Called once the headers are in, with the announced length when known.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Called for each piece of the body as it arrives.
  std::function<void(std::size_t chunk_length)> on_chunk;
};

// https to anywhere; plain http only to this machine (127.0.0.0/8, ::1,
// localhost), which is what test doubles and self-hosted setups use. Any
// other address is refused before a connection is made.
bool url_allowed(std::string_view url);

// One GET. The whole body is kept in memory, up to the request's limit.
// Statuses outside 200-299 are returned, not treated as errors.
std::expected<HttpResponse, HttpError> http_get(const HttpRequest& request);

// A fire-and-forget report (usage ping, banner seen): sent on the background
// pool with the 15-second total time-out; its answer is never read.
void send_report(const std::string& url);

// "Not Found" for 404, and so on; empty for codes without a standard phrase.
std::string_view reason_phrase(long status);

}  // namespace quillo::service
