#pragma once
#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace quillo::serve {

// Takes connections off the listener and hands one to the daemon only once
// its request headers are in, so sockets that never send a request (or
// send it a byte at a time) never fill the daemon's connection slots: a
// caller who sends a request at once is served at once, however many of
// them are waiting. The gate holds at most `max_waiting` of them, dropping
// the oldest first, and drops any whose headers are not whole after
// `deadline`.
// The gate never hands the daemon more than `max_connections`: this build
// of the daemon, given a connection past its own limit, leaves a lock held
// and never answers again. A request that carries none of the page's
// secrets (the page's own files, or anybody's) is let in only while fewer
// than `open_slots` are held, so the slots above stay free for the page's
// calls whatever another program sends.
// `in_daemon` counts the connections handed over; the owner takes one off
// when the daemon says a connection closed.
class HeaderGate {
 public:
  struct Limits {
    std::size_t max_waiting = 2048;
    std::chrono::milliseconds deadline{2000};
    // Headers longer than this are handed over as they are, for the daemon
    // to refuse.
    std::size_t header_bytes = 64 * 1024;
    std::size_t max_connections = 512;
    std::size_t open_slots = 512;
  };

  // Takes the listener; it is closed when the gate stops.
  HeaderGate(MHD_socket listener, MHD_Daemon* daemon, std::atomic<std::size_t>& in_daemon,
             Limits limits);
  ~HeaderGate();
  HeaderGate(const HeaderGate&) = delete;
  HeaderGate& operator=(const HeaderGate&) = delete;

  // Closes the listener and every connection still waiting. Call before
  // the daemon stops.
  void stop();

 private:
  void run();

  MHD_socket listener_;
  MHD_Daemon* daemon_;
  std::atomic<std::size_t>& in_daemon_;
  Limits limits_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quillo::serve
