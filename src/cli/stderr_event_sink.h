#pragma once
#include <cstdio>
#include <mutex>

#include "bridge/event_sink.h"

namespace quillo::cli {

// Events as one JSON line each on stderr, so scripts can follow progress
// while the reply stays alone on stdout.
class StderrEventSink final : public bridge::EventSink {
 public:
  bool emit(std::string_view event, const bridge::Json& payload) override {
    bridge::Json line = {{"event", event}, {"payload", payload}};
    const std::string text = bridge::to_wire(line) + "\n";
    std::lock_guard lock(mutex_);
    return std::fputs(text.c_str(), stderr) >= 0;
  }

 private:
  std::mutex mutex_;
};

}  // namespace quillo::cli
