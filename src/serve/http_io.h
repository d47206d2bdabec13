#pragma once
// Reading a request and writing an answer through the HTTP daemon, with
// the headers every answer of this server carries.
#include <microhttpd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "host/page_response.h"

namespace quillo::serve {

// The stated body length; 0 when absent or not a number.
std::size_t content_length(MHD_Connection* connection);
// A query argument, or "" when absent.
std::string argument(MHD_Connection* connection, const char* name);
std::uint64_t number_argument(MHD_Connection* connection, const char* name);
std::string header(MHD_Connection* connection, const char* name);
bool has_header(MHD_Connection* connection, const char* name);
// Compared in constant time, so the answer's timing tells nothing of the secret.
bool same_secret(const std::string& given, const std::string& expected);

// Every answer: never readable by a page of another origin (another port on
// 127.0.0.1 is the same site), and never shown inside another page's frame,
// where a click could be stolen.
MHD_Response* with_common_headers(MHD_Response* response);
// Headers the shared rules add on top; one of a name is enough.
void add_headers(MHD_Response* response, const std::vector<host::Header>& headers);
// Queues the response and lets go of it.
MHD_Result send(MHD_Connection* connection, unsigned status, MHD_Response* response);
MHD_Result send_text(MHD_Connection* connection, unsigned status, const std::string& text,
                     const char* type);
MHD_Result send_json(MHD_Connection* connection, unsigned status, const bridge::Json& value);
// 403, closing the connection.
MHD_Result refuse(MHD_Connection* connection);
// Answers a call whose body will not be read; the connection cannot carry
// another request, as the unread body would be taken for its start.
MHD_Result refuse_body(MHD_Connection* connection, unsigned status, const char* why);

}  // namespace quillo::serve
