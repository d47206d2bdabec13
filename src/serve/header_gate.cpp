#include "serve/header_gate.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "serve/loopback_listener.h"

namespace quillo::serve {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds how long a stop waits for the gate's thread.
constexpr int kLongestWaitMs = 50;
// A connection whose headers came in part is looked at again this often:
// its bytes stay queued (they are the daemon's to read), so the system
// keeps calling it readable and waiting on it would spin.
constexpr int kPartialRecheckMs = 5;

struct Waiting {
  Accepted connection;
  Clock::time_point since;
  std::size_t seen = 0;  // bytes already looked at without a header end
  bool whole = false;    // headers in, waiting for a slot
  bool carries_secret = false;
};

// Only sorts requests into two queues: the daemon checks the secret itself,
// and a wrong one is refused and closed at once, so naming one gains nothing.
bool names_a_secret(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string_view line = std::string_view(lower).substr(0, lower.find("\r\n"));
  return lower.find("\r\nx-quillo-token:") != std::string::npos ||
         line.find("key=") != std::string_view::npos;
}

}  // namespace

HeaderGate::HeaderGate(MHD_socket listener, MHD_Daemon* daemon, std::atomic<std::size_t>& in_daemon,
                       Limits limits)
    : listener_(listener), daemon_(daemon), in_daemon_(in_daemon), limits_(limits), thread_([this] {
        run();
      }) {}

HeaderGate::~HeaderGate() { stop(); }

void HeaderGate::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void HeaderGate::run() {
  std::deque<Waiting> waiting;
  std::vector<char> buffer(limits_.header_bytes);
  std::vector<MHD_socket> watched;
  std::vector<std::size_t> watched_index;  // into `waiting`, for watched[1...]
  std::vector<bool> ready;
  const auto drop = [](Waiting& w) { close_socket(w.connection.socket); };

  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    while (!waiting.empty() && now - waiting.front().since >= limits_.deadline) {
      drop(waiting.front());
      waiting.pop_front();
    }

    // Connections with nothing yet are woken by the system; those with part
    // of their headers, or whole ones waiting for a slot, are checked again
    // on a short clock.
    watched.assign(1, listener_);
    watched_index.clear();
    bool partial = false;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].seen > 0) {
        partial = true;
        continue;
      }
      watched.push_back(waiting[i].connection.socket);
      watched_index.push_back(i);
    }
    int timeout = partial ? kPartialRecheckMs : kLongestWaitMs;
    if (!waiting.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          waiting.front().since + limits_.deadline - now);
      timeout = std::clamp<int>(static_cast<int>(left.count()) + 1, 1, timeout);
    }
    wait_readable(watched, ready, timeout);

    std::vector<bool> look(waiting.size(), false);
    for (std::size_t k = 0; k < watched_index.size(); ++k) look[watched_index[k]] = ready[k + 1];
    for (std::size_t i = 0; i < waiting.size(); ++i) look[i] = look[i] || waiting[i].seen > 0;

    // Whole headers go to the daemon while it has room; closed ones are
    // dropped.
    std::deque<Waiting> still;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      if (!look[i]) {
        still.push_back(w);
        continue;
      }
      if (!w.whole) {
        std::size_t got = 0;
        const Peek state = peek(w.connection.socket, buffer.data(), buffer.size(), got);
        if (state == Peek::closed) {
          drop(w);
          continue;
        }
        if (state == Peek::none_yet || got <= w.seen) {
          still.push_back(w);
          continue;
        }
        const std::string_view bytes(buffer.data(), got);
        // The end may straddle what was seen before.
        const std::size_t from = w.seen > 3 ? w.seen - 3 : 0;
        w.whole = bytes.find("\r\n\r\n", from) != std::string_view::npos || got >= buffer.size();
        w.carries_secret = w.whole && names_a_secret(bytes);
        w.seen = got;
      }
      const std::size_t room = w.carries_secret ? limits_.max_connections : limits_.open_slots;
      if (w.whole && in_daemon_ < room) {
        ++in_daemon_;
        // The daemon closes the socket itself if it cannot take it.
        if (MHD_add_connection(daemon_, w.connection.socket,
                               reinterpret_cast<const sockaddr*>(&w.connection.address),
                               w.connection.length) != MHD_YES) {
          --in_daemon_;
        }
        continue;
      }
      still.push_back(w);
    }
    waiting.swap(still);

    if (ready[0]) {
      const Clock::time_point arrived = Clock::now();
      bool took = false;
      while (auto connection = accept_connection(listener_)) {
        took = true;
        waiting.push_back({*connection, arrived, 0});
        if (waiting.size() > limits_.max_waiting) {
          drop(waiting.front());
          waiting.pop_front();
        }
      }
      // A connection is waiting but none could be taken: the process is out
      // of descriptors. The longest-waiting one gives its own up, or the
      // listener would call for attention forever.
      if (!took && !waiting.empty()) {
        drop(waiting.front());
        waiting.pop_front();
      }
    }
  }
  for (Waiting& w : waiting) drop(w);
  close_socket(listener_);
}

}  // namespace quillo::serve
