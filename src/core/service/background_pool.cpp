#include "service/background_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillo::service {

namespace {

class BackgroundPool {
 public:
  // An update download may hold a worker for minutes and a silent server
  // one for its whole time-out: a task that finds every worker busy gets a
  // new one, up to a bound, rather than waiting behind them.
  static constexpr int kMaxWorkers = 8;

  void post(std::function<void()> task) {
    bool grow = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      grow = idle_ < static_cast<int>(queue_.size()) && workers_ < kMaxWorkers;
      if (grow) ++workers_;
    }
    if (grow) std::thread([this] { work(); }).detach();
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return !queue_.empty(); });
        --idle_;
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
  int workers_ = 0;
  int idle_ = 0;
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
