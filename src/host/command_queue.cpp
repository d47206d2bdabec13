#include "host/command_queue.h"

#include "service/background_pool.h"

namespace quillo::host {

CommandQueue::CommandQueue(std::shared_ptr<bridge::EventSink> events)
    : events_(std::move(events)), worker_([this] { work(); }) {}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void CommandQueue::submit(std::string name, bridge::Json arguments, Done done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(name), std::move(arguments), std::move(done)});
  }
  wake_.notify_one();
}

bool CommandQueue::idle() {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !running_;
}

void CommandQueue::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
    }
    const bridge::Command* command = bridge::find_command(job.name);
    if (command != nullptr && command->mode == bridge::Mode::Background) {
      service::run_in_background([events = events_, job = std::move(job)]() mutable {
        job.done(bridge::dispatch(job.name, job.arguments, *events));
      });
    } else {
      job.done(bridge::dispatch(job.name, job.arguments, *events_));
    }
    std::lock_guard lock(mutex_);
    running_ = false;
  }
}

}  // namespace quillo::host
