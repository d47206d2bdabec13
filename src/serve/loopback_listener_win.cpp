#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>

#include "serve/loopback_listener.h"

namespace quillo::serve {

std::expected<MHD_socket, std::string> listen_on_loopback(int port) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  // Winsock counts its users; the server's own start-up adds one more.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  const auto failed = [&](int error) {
    return std::unexpected("cannot listen on " + where + ": " +
                           std::system_category().message(error));
  };
  if (!ready) return failed(WSASYSNOTREADY);
  // Not inherited by the programs this one starts (the browser).
  const SOCKET socket =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return failed(WSAGetLastError());
  // Here the plain reuse option would let a second server share the port;
  // exclusive use is the form that keeps others off it.
  const BOOL on = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
  u_long non_blocking = 1;
  ::ioctlsocket(socket, FIONBIO, &non_blocking);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, SOMAXCONN) != 0) {
    const int error = WSAGetLastError();
    ::closesocket(socket);
    if (error == WSAEADDRINUSE || error == WSAEACCES) {
      return std::unexpected("cannot listen on " + where +
                             ": the port is already in use by another program");
    }
    return failed(error);
  }
  return socket;
}

// Sockets are not counted against a per-process limit here.
void raise_open_file_limit() {}

int bound_port(MHD_socket socket) {
  sockaddr_in bound{};
  int length = sizeof bound;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

void close_socket(MHD_socket socket) { ::closesocket(socket); }

std::optional<Accepted> accept_connection(MHD_socket listener) {
  Accepted a{};
  a.length = sizeof a.address;
  const SOCKET socket = ::accept(listener, reinterpret_cast<sockaddr*>(&a.address), &a.length);
  if (socket == INVALID_SOCKET) return std::nullopt;
  // Accepted sockets are inheritable by default; the browser this program
  // starts must never hold one open.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  u_long non_blocking = 1;
  ::ioctlsocket(socket, FIONBIO, &non_blocking);
  a.socket = socket;
  return a;
}

Peek peek(MHD_socket socket, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const int n =
      ::recv(socket, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), MSG_PEEK);
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return Peek::some;
  }
  if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return Peek::none_yet;
  return Peek::closed;
}

void wait_readable(std::span<const MHD_socket> sockets, std::vector<bool>& ready, int timeout_ms) {
  std::vector<WSAPOLLFD> fds(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) fds[i] = {sockets[i], POLLRDNORM, 0};
  const int n = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  ready.assign(sockets.size(), false);
  if (n <= 0) return;
  for (std::size_t i = 0; i < sockets.size(); ++i) ready[i] = fds[i].revents != 0;
}

}  // namespace quillo::serve
