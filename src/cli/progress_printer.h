#pragma once
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/event_sink.h"

namespace quillo::cli {

// Progress of a long command ({done, total} events) on stderr: on a terminal
// one bar redrawn in place, with the rate and the time left; otherwise (a
// log, a pipe) one plain "done/total" line per event, behind the label when
// there is one. Safe to call from many threads at once.
class ProgressPrinter final : public bridge::EventSink {
 public:
  ProgressPrinter(std::string_view event, std::string label);
  // For tests: where to print, and whether that is a terminal.
  ProgressPrinter(std::string_view event, std::string label, std::FILE* out, bool terminal);
  // A bar the command left unfinished (it failed) still ends its line.
  ~ProgressPrinter() override;

  bool emit(std::string_view event, const bridge::Json& payload) override;

 private:
  using Clock = std::chrono::steady_clock;

  std::string event_;
  std::string label_;
  std::FILE* out_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool line_open_ = false;
  std::mutex mutex_;
};

}  // namespace quillo::cli
