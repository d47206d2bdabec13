#include "host/command_queue.h"

#include "service/background_pool.h"

namespace quillo::host {

CommandQueue::CommandQueue(std::shared_ptr<bridge::EventSink> events)
    : events_(std::move(events)) {
  for (Line& line : lines_) line.worker = std::thread([this, &line] { work(line); });
}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (Line& line : lines_) line.worker.join();
}

void CommandQueue::submit(std::string name, bridge::Json arguments, Done done) {
  const bridge::Command* command = bridge::find_command(name);
  if (command == nullptr || command->mode == bridge::Mode::Immediate) {
    done(bridge::dispatch(name, arguments, *events_));
    return;
  }
  if (command->mode == bridge::Mode::Background) {
    service::run_in_background([events = events_, job = Job{std::move(name), std::move(arguments),
                                                            std::move(done)}]() mutable {
      job.done(bridge::dispatch(job.name, job.arguments, *events));
    });
    return;
  }
  {
    std::lock_guard lock(mutex_);
    lines_[static_cast<std::size_t>(command->lane)].jobs.push_back(
        {std::move(name), std::move(arguments), std::move(done)});
  }
  wake_.notify_all();
}

bool CommandQueue::idle() {
  std::lock_guard lock(mutex_);
  for (const Line& line : lines_) {
    if (!line.jobs.empty() || line.running) return false;
  }
  return true;
}

void CommandQueue::work(Line& line) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !line.jobs.empty(); });
      if (stopping_) return;
      job = std::move(line.jobs.front());
      line.jobs.pop_front();
      line.running = true;
    }
    job.done(bridge::dispatch(job.name, job.arguments, *events_));
    std::lock_guard lock(mutex_);
    line.running = false;
  }
}

}  // namespace quillo::host
