/*
 * Runs posted tasks one at a time on a worker thread, which sleeps on a condition variable until a
 * task arrives or stop() sets the flag.
 */
#include "serve/intake.h"

namespace quillo::serve {

Intake::Intake() : worker_([this] { work(); }) {}

Intake::~Intake() { stop(); }

void Intake::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void Intake::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Intake::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run with the mutex released, so post() is never held up by a long task.
    task();
  }
}

}  // namespace quillo::serve
