#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace quillo::serve {

// Work the server's one request thread must never do itself, such as
// reading a call's JSON (a body of a few MiB takes long enough to hold up
// every other request): run in arrival order on a thread of its own.
class Intake {
 public:
  Intake();
  ~Intake();
  Intake(const Intake&) = delete;
  Intake& operator=(const Intake&) = delete;

  void post(std::function<void()> task);
  // Waits for the task running now; the ones not yet started are dropped.
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread worker_;
};

// The bytes of request bodies the server holds at once, across every
// connection: a body that would pass the limit is refused, not buffered.
class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit) : limit_(limit) {}

  bool claim(std::size_t bytes) {
    std::size_t held = held_.load();
    do {
      if (bytes > limit_ - std::min(held, limit_)) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
  }
  void release(std::size_t bytes) {
    held_ -= bytes;
    if (bytes > 0) large_freed_ = true;
  }
  // Whether a counted body was let go since the last asking.
  bool take_large_freed() { return large_freed_.exchange(false); }
  std::size_t held() const { return held_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
  std::atomic<bool> large_freed_{false};
};

// Bodies of at most this size are the page's everyday calls: never counted
// against the budget, so never refused, and read on the quick line.
inline constexpr std::size_t kSmallBody = 64 * 1024;

// A share of the body budget, given back when it goes.
class BodyClaim {
 public:
  explicit BodyClaim(BodyBudget& budget) : budget_(&budget) {}
  BodyClaim(BodyClaim&& other) noexcept
      : budget_(other.budget_), bytes_(std::exchange(other.bytes_, 0)) {}
  BodyClaim& operator=(BodyClaim&&) = delete;
  ~BodyClaim() { budget_->release(bytes_); }

  // Small bodies are never counted, so they are never refused.
  bool grow(std::size_t total) {
    if (total <= kSmallBody || total <= bytes_) return true;
    if (!budget_->claim(total - bytes_)) return false;
    bytes_ = total;
    return true;
  }

 private:
  BodyBudget* budget_;
  std::size_t bytes_ = 0;
};

}  // namespace quillo::serve
