#include "serve/header_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "serve/loopback_listener.h"
#include "serve/raw_socket.h"

namespace {

using quillo::serve::HeaderGate;
using quillo::testing::RawConnection;

// A daemon that answers 204 to everything, with no more slots than the
// gate's bound (a connection past them would stop it for good), each
// connection given half a minute for its headers: without the gate, two
// idle sockets would keep every caller out for that long.
class GatedDaemon {
 public:
  explicit GatedDaemon(HeaderGate::Limits limits) {
    auto listener = quillo::serve::listen_on_loopback(0);
    EXPECT_TRUE(listener) << listener.error();
    port_ = quillo::serve::bound_port(*listener);
    // "/big" answers more than the system buffers on the way, so a caller
    // that never reads it keeps its slot.
    const auto answer = [](void*, MHD_Connection* connection, const char* url, const char*,
                           const char*, const char*, std::size_t*, void**) -> MHD_Result {
      static const std::string big(64 << 20, 'x');
      MHD_Response* response =
          std::string_view(url) == "/big"
              ? MHD_create_response_from_buffer(big.size(), const_cast<char*>(big.data()),
                                                MHD_RESPMEM_PERSISTENT)
              : MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      const MHD_Result queued =
          MHD_queue_response(connection, std::string_view(url) == "/big" ? 200 : 204, response);
      MHD_destroy_response(response);
      return queued;
    };
    const auto closed = [](void* count, MHD_Connection*, void**,
                           enum MHD_ConnectionNotificationCode code) {
      if (code == MHD_CONNECTION_NOTIFY_CLOSED) --*static_cast<std::atomic<std::size_t>*>(count);
    };
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC, 0,
        nullptr, nullptr, +answer, nullptr, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(limits.max_connections), MHD_OPTION_CONNECTION_TIMEOUT, 30u,
        MHD_OPTION_NOTIFY_CONNECTION, +closed, &in_daemon_, MHD_OPTION_END);
    EXPECT_NE(daemon_, nullptr);
    gate_ = std::make_unique<HeaderGate>(*listener, daemon_, in_daemon_, limits);
  }
  ~GatedDaemon() {
    gate_.reset();
    MHD_stop_daemon(daemon_);
  }
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::atomic<std::size_t> in_daemon_{0};
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<HeaderGate> gate_;
};

const std::string kRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kBigRequest = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(HeaderGate, SocketsThatSendNothingNeverKeepACallerOut) {
  GatedDaemon server({.max_waiting = 8,
                      .deadline = std::chrono::seconds(20),
                      .max_connections = 2,
                      .open_slots = 2});
  // More than the gate holds and than the daemon has slots for.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<RawConnection>(server.port()));
  RawConnection caller(server.port());
  ASSERT_TRUE(caller.send(kRequest));
  EXPECT_EQ(caller.status(), 204);
}

TEST(HeaderGate, HeadersInPiecesAreServedAndUnfinishedOnesDropped) {
  GatedDaemon server(
      {.deadline = std::chrono::milliseconds(400), .max_connections = 2, .open_slots = 2});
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
  GatedDaemon server({.max_waiting = 2,
                      .deadline = std::chrono::seconds(20),
                      .max_connections = 2,
                      .open_slots = 2});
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

TEST(HeaderGate, SlotsAreKeptForThePageAndTheDaemonIsNeverOverfilled) {
  GatedDaemon server(
      {.deadline = std::chrono::milliseconds(500), .max_connections = 4, .open_slots = 2});
  const std::string token = "X-Quillo-Token: t\r\n";
  const auto with_token = [&](const std::string& request) {
    return request.substr(0, request.size() - 2) + token + "\r\n";
  };
  // Answers that are never read hold their slots for the daemon's half minute.
  const auto hold = [&](const std::string& request) {
    auto held = std::make_unique<RawConnection>(server.port());
    EXPECT_TRUE(held->send(request));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return held;
  };
  auto first = hold(kBigRequest);
  auto second = hold(kBigRequest);

  // Two slots held without a secret: a third such request waits and is
  // dropped at the deadline, while the page's calls still come in.
  RawConnection third(server.port());
  ASSERT_TRUE(third.send(kRequest));
  const struct {
    const char* name;
    std::string request;
  } page_calls[] = {
      {"token header",
       "POST /api/invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quillo-Token: t\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"file key", "GET /api/file?path=a.png&key=k HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n"},
  };
  for (const auto& call : page_calls) {
    RawConnection page(server.port());
    ASSERT_TRUE(page.send(call.request));
    EXPECT_EQ(page.status(), 204) << call.name;
  }
  EXPECT_EQ(third.status(), 0);

  // One slot left and three calls at once: the gate hands over one and
  // keeps the others, as a daemon handed them all would take one and stop.
  auto fourth = hold(with_token(kBigRequest));
  std::vector<std::unique_ptr<RawConnection>> burst;
  for (int i = 0; i < 3; ++i) burst.push_back(std::make_unique<RawConnection>(server.port()));
  for (auto& call : burst) ASSERT_TRUE(call->send(with_token(kBigRequest)));
  // Past the deadline of those kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  // Closed with its answer unread: the daemon lets the slot go at once and
  // still answers.
  first.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawConnection seventh(server.port());
  ASSERT_TRUE(seventh.send(with_token(kRequest)));
  EXPECT_EQ(seventh.status(), 204);
}

}  // namespace
