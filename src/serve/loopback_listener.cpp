/*
 * Wraps the socket calls for a loopback server on Linux. A listener comes from listen_on_loopback;
 * wait_readable then tells which sockets need attention, accept_connection takes new connections
 * off the listener, and peek looks at what a connection has sent without consuming it. The sockets
 * made here are non-blocking, so a caller can accept in a loop until nothing is left.
 */
#include "serve/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillo::serve {

std::expected<MHD_socket, std::string> listen_on_loopback(int port) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected("cannot listen on " + where + ": " + std::strerror(errno));
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) {
      return std::unexpected("cannot listen on " + where +
                             ": the port is already in use by another program");
    }
    return std::unexpected("cannot listen on " + where + ": " + std::strerror(error));
  }
  return fd;
}

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWantedOpenFiles) return;
  // An unprivileged process cannot go past the hard limit: with a soft limit of 1024 and a hard
  // one of 4096, the result is 4096.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kWantedOpenFiles);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Gives the real port after listening on port 0, where the system chose it.
int bound_port(MHD_socket socket) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

void close_socket(MHD_socket socket) { ::close(socket); }

std::optional<Accepted> accept_connection(MHD_socket listener) {
  Accepted a{};
  a.length = sizeof a.address;
  const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&a.address), &a.length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return std::nullopt;
  a.socket = fd;
  return a;
}

Peek peek(MHD_socket socket, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const ssize_t n = ::recv(socket, buffer, size, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return Peek::some;
  }
  // A result of 0 means the other side has finished sending, and counts as closed like a real
  // error; an interrupted call is merely tried again later.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Peek::none_yet;
  return Peek::closed;
}

void wait_readable(std::span<const MHD_socket> sockets, std::vector<bool>& ready, int timeout_ms) {
  std::vector<pollfd> fds(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) fds[i] = {sockets[i], POLLIN, 0};
  const int n = ::poll(fds.data(), fds.size(), timeout_ms);
  // Sized and cleared before the early return, so a timeout or interrupted poll still leaves one
  // false entry per socket to index.
  ready.assign(sockets.size(), false);
  if (n <= 0) return;
  // Errors and hang-ups are reported by poll unasked and count as ready too, so the following peek
  // can find the connection closed.
  for (std::size_t i = 0; i < sockets.size(); ++i) ready[i] = fds[i].revents != 0;
}

}  // namespace quillo::serve
