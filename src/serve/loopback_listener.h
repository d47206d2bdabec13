#pragma once
#include <microhttpd.h>

#include <expected>
#include <string>

namespace quillo::serve {

// The listening socket, made here so that a port in use is an error of its
// own: the socket may take over a port that only lingering connections of
// an earlier run still name, never one that another server listens on.
// Port 0 picks a free one.
std::expected<MHD_socket, std::string> listen_on_loopback(int port);
int bound_port(MHD_socket socket);
void close_listener(MHD_socket socket);

}  // namespace quillo::serve
