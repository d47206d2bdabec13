/*
 * Routes each command by its mode to an immediate answer, the background pool or one of the lines.
 * Each line has its own deque and workers, but all lines share one mutex and one condition
 * variable. Lanes with a single worker keep arrival order, while two picture jobs may finish in
 * either order.
 */
#include "host/command_queue.h"

#include "service/background_pool.h"

namespace quillo::host {

namespace {

constexpr std::size_t kPictureLine = 2;

}  // namespace

CommandQueue::CommandQueue(std::shared_ptr<bridge::EventSink> events)
    : events_(std::move(events)) {
  pool_holder_.initialize();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const int workers = i == kPictureLine ? kPictureWorkers : 1;
    for (int w = 0; w < workers; ++w) line.workers.emplace_back([this, &line] { work(line); });
  }
}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker that has just tested the condition cannot miss the wake-up.
    // The joins then wait for jobs already running.
    stopping_ = true;
  }
  wake_.notify_all();
  for (Line& line : lines_) {
    for (std::thread& worker : line.workers) worker.join();
  }
}

void CommandQueue::submit(std::string name, bridge::Json arguments, Done done) {
  const bridge::Command* command = bridge::find_command(name);
  if (command == nullptr || command->mode == bridge::Mode::Immediate) {
    done(bridge::dispatch(name, arguments, *events_));
    return;
  }
  if (command->mode == bridge::Mode::Background) {
    // The lambda holds its own reference to the event sink and owns the job, so it does not depend
    // on this queue still existing.
    service::run_in_background([events = events_, job = Job{std::move(name), std::move(arguments),
                                                            std::move(done)}]() mutable {
      job.done(bridge::dispatch(job.name, job.arguments, *events));
    });
    return;
  }
  const std::size_t line = command->mode == bridge::Mode::PictureWork
                               ? kPictureLine
                               : static_cast<std::size_t>(command->lane);
  {
    std::lock_guard lock(mutex_);
    lines_[line].jobs.push_back({std::move(name), std::move(arguments), std::move(done)});
  }
  // Workers of all lines wait on the same condition; waking just one could pick a worker of
  // another line, which would go back to sleep.
  wake_.notify_all();
}

bool CommandQueue::idle() {
  std::lock_guard lock(mutex_);
  for (const Line& line : lines_) {
    if (!line.jobs.empty() || line.running > 0) return false;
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
      // Counted in the same locked step as the removal, so idle() cannot see the job as neither
      // queued nor running. The count drops only after done has returned.
      ++line.running;
    }
    job.done(bridge::dispatch(job.name, job.arguments, *events_));
    std::lock_guard lock(mutex_);
    --line.running;
  }
}

}  // namespace quillo::host
