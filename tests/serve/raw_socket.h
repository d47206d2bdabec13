#pragma once
// Plain loopback sockets for the tests, on either system: for what no
// well-behaved client would send, and for a port nobody answers on.
// (The HTTP library the tests link has already started Windows' sockets.)
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quillo::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr int kNoSignal = 0;
inline constexpr int kBothWays = SD_BOTH;
inline void close_socket(Socket s) { ::closesocket(s); }
#else
using Socket = int;
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline constexpr int kBothWays = SHUT_RDWR;
inline void close_socket(Socket s) { ::close(s); }
#endif

inline sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A loopback port that was free a moment ago and that nobody listens on.
inline int closed_port() {
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close_socket(s);
  return ntohs(address.sin_port);
}

// A connection of our own, for what no well-behaved client would send.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = loopback(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#ifdef _WIN32
    const DWORD wait = 10'000;
#else
    const timeval wait{10, 0};
#endif
    const auto* option = reinterpret_cast<const char*>(&wait);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, option, sizeof wait);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, option, sizeof wait);
  }
  ~RawConnection() { close_socket(fd_); }
  RawConnection(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  void hang_up() { ::shutdown(fd_, kBothWays); }

  // Sends as much as the server takes; false once it stops taking.
  bool send(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + at, static_cast<int>(bytes.size() - at), kNoSignal);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The status of the answer, 0 when the server hung up without one.
  int status() {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n") == std::string::npos) {
      const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return 0;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return head.starts_with("HTTP/1.1 ") ? std::atoi(head.c_str() + 9) : 0;
  }

 private:
  Socket fd_;
  bool connected_ = false;
};

}  // namespace quillo::testing
