#pragma once
#include <microhttpd.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo::serve {

// The listening socket, made here so that a port in use is an error of its
// own: the socket may take over a port that only lingering connections of
// an earlier run still name, never one that another server listens on.
// Port 0 picks a free one.
std::expected<MHD_socket, std::string> listen_on_loopback(int port);
int bound_port(MHD_socket socket);
void close_socket(MHD_socket socket);

// A connection taken off the listener: non-blocking, and not inherited by
// the programs this one starts.
struct Accepted {
  MHD_socket socket;
  sockaddr_storage address;
  socklen_t length;
};
// Nullopt when no connection is waiting (or the system refuses one now).
std::optional<Accepted> accept_connection(MHD_socket listener);

// The bytes waiting on a connection, left there for whoever reads it next.
enum class Peek { some, none_yet, closed };
Peek peek(MHD_socket socket, char* buffer, std::size_t size, std::size_t& got);

// Waits at most `timeout_ms` for any of `sockets` to have bytes (or a
// connection) waiting; `ready[i]` says which.
void wait_readable(std::span<const MHD_socket> sockets, std::vector<bool>& ready, int timeout_ms);

}  // namespace quillo::serve
