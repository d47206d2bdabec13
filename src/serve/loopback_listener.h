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
// Port 0 picks a free one. The queue of connections not yet taken is the
// longest the system allows, so that a burst of them (a flood of sockets
// that reconnect as soon as they are dropped) does not turn a caller's
// connection away to retry a second later.
std::expected<MHD_socket, std::string> listen_on_loopback(int port);
int bound_port(MHD_socket socket);

// Connections waiting at the header gate each hold a descriptor, and a
// flood of them must not leave none for the files the commands open: the
// soft limit is raised toward this, as far as the hard limit allows.
inline constexpr unsigned long kWantedOpenFiles = 8192;
void raise_open_file_limit();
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
