#pragma once
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/command_table.h"

namespace quillo::host {

// Runs the page's blocking commands off the host's own thread, one at a
// time and in arrival order among those that touch the same files (one
// line per lane of the command table), so neither the window nor the HTTP
// server waits on an export. Background, immediate and unknown commands
// never queue: the first start on the background pool at once, the others
// are answered at once (a cancel must reach the export it stops). `done` is called exactly once per call, on whichever
// thread finished it; the host moves it where it belongs.
class CommandQueue {
 public:
  using Done = std::function<void(bridge::Reply)>;

  explicit CommandQueue(std::shared_ptr<bridge::EventSink> events);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  void submit(std::string name, bridge::Json arguments, Done done);

  // Nothing queued and nothing running in any line.
  bool idle();

 private:
  struct Job {
    std::string name;
    bridge::Json arguments;
    Done done;
  };
  struct Line {
    std::deque<Job> jobs;
    bool running = false;
    std::thread worker;
  };
  void work(Line& line);

  std::shared_ptr<bridge::EventSink> events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::array<Line, 2> lines_;  // indexed by bridge::Lane
};

}  // namespace quillo::host
