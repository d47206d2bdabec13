#include "serve/header_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "serve/loopback_listener.h"
#include "serve/raw_socket.h"

namespace {

using quillo::serve::HeaderGate;
using quillo::testing::RawConnection;

// A daemon that answers 204 to everything and holds at most two
// connections, each given half a minute for its headers: without the gate,
// two idle sockets would keep every caller out for that long.
class GatedDaemon {
 public:
  explicit GatedDaemon(HeaderGate::Limits limits) {
    auto listener = quillo::serve::listen_on_loopback(0);
    EXPECT_TRUE(listener) << listener.error();
    port_ = quillo::serve::bound_port(*listener);
    const auto answer = [](void*, MHD_Connection* connection, const char*, const char*, const char*,
                           const char*, std::size_t*, void**) -> MHD_Result {
      MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      const MHD_Result queued = MHD_queue_response(connection, 204, response);
      MHD_destroy_response(response);
      return queued;
    };
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC, 0,
        nullptr, nullptr, +answer, nullptr, MHD_OPTION_CONNECTION_LIMIT, 2u,
        MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_END);
    EXPECT_NE(daemon_, nullptr);
    gate_ = std::make_unique<HeaderGate>(*listener, daemon_, limits);
  }
  ~GatedDaemon() {
    gate_.reset();
    MHD_stop_daemon(daemon_);
  }
  int port() const { return port_; }

 private:
  int port_ = 0;
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<HeaderGate> gate_;
};

const std::string kRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(HeaderGate, SocketsThatSendNothingNeverKeepACallerOut) {
  GatedDaemon server({.max_waiting = 8, .deadline = std::chrono::seconds(20)});
  // More than the gate holds and than the daemon has slots for.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<RawConnection>(server.port()));
  RawConnection caller(server.port());
  ASSERT_TRUE(caller.send(kRequest));
  EXPECT_EQ(caller.status(), 204);
}

TEST(HeaderGate, HeadersInPiecesAreServedAndUnfinishedOnesDropped) {
  GatedDaemon server({.deadline = std::chrono::milliseconds(400)});
  RawConnection pieces(server.port());
  RawConnection unfinished(server.port());
  ASSERT_TRUE(pieces.send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(unfinished.send("GET / HTTP/1.1\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pieces.send("Host: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(pieces.status(), 204);
  // Hung up on, with no answer, once the deadline passes.
  EXPECT_EQ(unfinished.status(), 0);
}

TEST(HeaderGate, WhenFullTheLongestWaitingGoesFirst) {
  GatedDaemon server({.max_waiting = 2, .deadline = std::chrono::seconds(20)});
  RawConnection first(server.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawConnection second(server.port());
  RawConnection third(server.port());
  EXPECT_EQ(first.status(), 0);
  ASSERT_TRUE(third.send(kRequest));
  EXPECT_EQ(third.status(), 204);
  ASSERT_TRUE(second.send(kRequest));
  EXPECT_EQ(second.status(), 204);
}

}  // namespace
