#include "service/background_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillo::service {

namespace {

class BackgroundPool {
 public:
  static constexpr int kWorkers = 2;

  BackgroundPool() {
    for (int i = 0; i < kWorkers; ++i) std::thread([this] { work(); }).detach();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        task();
      } catch (...) {
        // Background work fails silently by design.
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

// Never destroyed: detached workers may still be inside a request when the
// process exits, and must not find their queue gone.
BackgroundPool& pool() {
  static BackgroundPool* instance = new BackgroundPool();
  return *instance;
}

}  // namespace

void run_in_background(std::function<void()> task) { pool().post(std::move(task)); }

}  // namespace quillo::service
