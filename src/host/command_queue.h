#pragma once
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tbb/task_arena.h>

#include "bridge/command_table.h"

namespace quillo::host {

// Runs the page's blocking commands off the host's own thread, one at a
// time and in arrival order among those that touch the same files (one
// line per lane of the command table), so neither the window nor the HTTP
// server waits on an export. Picture work has a line of its own with a
// few workers. Background, immediate and unknown commands never queue: the
// first start on the background pool at once, the others are answered at
// once (a cancel must reach the export it stops). `done` is called exactly
// once per call, on whichever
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
    int running = 0;
    std::vector<std::thread> workers;
  };
  void work(Line& line);

  // Two list pictures decode at once: the page's list fills at a good pace
  // while memory holds two reduced decodes, not one per queued call.
  static constexpr int kPictureWorkers = 2;

  // Held while the workers run. A thread that used the thread pool tears the
  // pool down when it exits as its last user; on Windows that runs under the
  // loader lock at thread exit and was seen to hang the join below for good
  // (after a cancelled animation build). Holding an arena keeps the pool's
  // last reference here, so the workers' exits stay short.
  tbb::task_arena pool_holder_;
  std::shared_ptr<bridge::EventSink> events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // One line per bridge::Lane, then the picture work's.
  std::array<Line, 3> lines_;
};

}  // namespace quillo::host
