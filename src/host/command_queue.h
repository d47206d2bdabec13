#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/command_table.h"

namespace quillo::host {

// Runs the page's commands one at a time, in arrival order, on a thread of
// its own, so neither the window nor the HTTP server waits on an export.
// Background commands are handed to the background pool instead, so a slow
// server never holds up the queue. `done` is called exactly once per call,
// on whichever thread finished it; the host moves it where it belongs.
class CommandQueue {
 public:
  using Done = std::function<void(bridge::Reply)>;

  explicit CommandQueue(std::shared_ptr<bridge::EventSink> events);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  void submit(std::string name, bridge::Json arguments, Done done);

  // Nothing queued and nothing running on the queue's thread.
  bool idle();

 private:
  struct Job {
    std::string name;
    bridge::Json arguments;
    Done done;
  };
  void work();

  std::shared_ptr<bridge::EventSink> events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool running_ = false;
  std::thread worker_;
};

}  // namespace quillo::host
