#pragma once
#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace quillo::serve {

// Connections the server has parked until their answer or their next event
// exists: parked connections hold no thread and are never timed out. One
// lock guards everything that decides whether a connection is parked.
class Parking {
 public:
  struct Spot {
    MHD_Connection* connection = nullptr;
    bool parked = false;
  };

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // From the daemon's thread only (its handler or content reader), with the
  // lock held. False once the server stops: answer instead.
  bool park(Spot& spot) {
    if (stopping_) return false;
    MHD_suspend_connection(spot.connection);
    spot.parked = true;
    parked_.insert(&spot);
    return true;
  }

  // From any thread, with the lock held.
  void wake(Spot& spot) {
    if (!spot.parked) return;
    spot.parked = false;
    parked_.erase(&spot);
    MHD_resume_connection(spot.connection);
  }

  bool stopping() const { return stopping_; }

  // With the lock held, from the daemon's thread: the connection is being
  // handled again (or has gone), so it is no longer waiting to be resumed.
  void arrived(Spot& spot) {
    if (waking_.erase(&spot) != 0 && waking_.empty()) all_arrived_.notify_all();
  }

  // The daemon may only stop once no connection is parked: each is woken to
  // find the server stopping and end, and this waits until the daemon has
  // taken every one of them back (a resume takes effect in its own loop).
  void stop_and_wake_all(std::unique_lock<std::mutex>& lock) {
    stopping_ = true;
    for (Spot* spot : std::exchange(parked_, {})) {
      spot->parked = false;
      waking_.insert(spot);
      MHD_resume_connection(spot->connection);
    }
    all_arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return waking_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  bool stopping_ = false;
  std::set<Spot*> parked_;
  std::set<Spot*> waking_;
};

}  // namespace quillo::serve
