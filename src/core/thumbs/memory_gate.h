#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillo::thumbs {

// Lets decoded sources into memory by their weight rather than one per
// worker, so a batch of large files takes no more memory on a machine
// with many cores than on one with few.
class MemoryGate {
 public:
  explicit MemoryGate(std::uint64_t budget) : budget_(budget) {}

  // Waits until `bytes` fit beside what is held. A claim larger than the
  // whole budget waits until it is alone, so it never waits for ever.
  void acquire(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return held_ == 0 || bytes <= budget_ - std::min(held_, budget_); });
    held_ += bytes;
  }

  void release(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= std::min(bytes, held_);
    }
    freed_.notify_all();
  }

  std::uint64_t held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  const std::uint64_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
};

// Holds a claim for as long as it lives.
class GatePass {
 public:
  GatePass(MemoryGate& gate, std::uint64_t bytes) : gate_(gate), bytes_(bytes) {
    gate_.acquire(bytes_);
  }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;
  ~GatePass() { gate_.release(bytes_); }

 private:
  MemoryGate& gate_;
  std::uint64_t bytes_;
};

}  // namespace quillo::thumbs
