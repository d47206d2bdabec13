/*
 * Wraps the daemon's C calls for looking up request values and for building and queuing answers.
 * The lookups turn a missing value into an empty string or 0. The answers all pass through
 * with_common_headers and end in send, which gives up the caller's hold on the response, so
 * headers have to be added before it.
 */
#include "serve/http_io.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quillo::serve {

std::size_t content_length(MHD_Connection* connection) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
  if (value == nullptr) return 0;
  char* end = nullptr;
  const unsigned long long length = std::strtoull(value, &end, 10);
  // Digits at the start are enough: "12abc" gives 12. Without any, end stays at value and the
  // result is 0. A length beyond size_t is held at SIZE_MAX instead of wrapping to a small number.
  return end != value ? static_cast<std::size_t>(std::min<unsigned long long>(length, SIZE_MAX))
                      : 0;
}

// A missing argument and one with an empty value look the same to the caller.
std::string argument(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
  return value != nullptr ? value : "";
}

// Text that does not start with a number gives 0, as a missing argument does, and one too large
// gives the highest 64-bit value.
std::uint64_t number_argument(MHD_Connection* connection, const char* name) {
  return std::strtoull(argument(connection, name).c_str(), nullptr, 10);
}

std::string header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value != nullptr ? value : "";
}

// Tells a header that is present but empty from one that is absent, which header() cannot.
bool has_header(MHD_Connection* connection, const char* name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
}

bool same_secret(const std::string& given, const std::string& expected) {
  // The sizes must agree first, because sodium_memcmp reads the same number of bytes from both.
  return given.size() == expected.size() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

MHD_Response* with_common_headers(MHD_Response* response) {
  MHD_add_response_header(response, "Cross-Origin-Resource-Policy", "same-origin");
  MHD_add_response_header(response, "X-Frame-Options", "DENY");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  return response;
}

void add_headers(MHD_Response* response, const std::vector<host::Header>& headers) {
  for (const auto& [name, value] : headers) {
    // A header already on the response wins over the list, and the first of two equal names in the
    // list wins over the second.
    if (MHD_get_response_header(response, name.c_str()) == nullptr) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
  }
}

MHD_Result send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Queuing takes the daemon's own reference, so this drops only the caller's; if queuing failed,
  // it frees the response.
  MHD_destroy_response(response);
  return queued;
}

MHD_Result send_text(MHD_Connection* connection, unsigned status, const std::string& text,
                     const char* type) {
  // The daemon may still be sending after this returns, when the caller's string can be gone, so
  // the text is copied.
  MHD_Response* response = with_common_headers(MHD_create_response_from_buffer(
      text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY));
  MHD_add_response_header(response, "Content-Type", type);
  return send(connection, status, response);
}

MHD_Result send_json(MHD_Connection* connection, unsigned status, const bridge::Json& value) {
  return send_text(connection, status, bridge::to_wire(value), "application/json");
}

MHD_Result refuse(MHD_Connection* connection) {
  // The literal lives as long as the program, so no copy is needed; 9 is its length without the
  // closing zero.
  MHD_Response* response = with_common_headers(
      MHD_create_response_from_buffer(9, const_cast<char*>("forbidden"), MHD_RESPMEM_PERSISTENT));
  MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  // A refused request's body is left unread, so the connection cannot
  // carry another request: its bytes would be read as the next one's start.
  MHD_add_response_header(response, "Connection", "close");
  return send(connection, 403, response);
}

MHD_Result refuse_body(MHD_Connection* connection, unsigned status, const char* why) {
  const std::string text = bridge::to_wire(bridge::Json{{"ok", false}, {"error", why}});
  // Built here and not through send_text, which would queue the response before "Connection:
  // close" could be added.
  MHD_Response* response = with_common_headers(MHD_create_response_from_buffer(
      text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY));
  MHD_add_response_header(response, "Content-Type", "application/json");
  MHD_add_response_header(response, "Connection", "close");
  return send(connection, status, response);
}

}  // namespace quillo::serve
