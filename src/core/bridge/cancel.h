#pragma once
#include <cstdint>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"

namespace quillo::bridge {

// How a long command (the export, the animation build) notices that the
// seller asked it to stop: it takes one of these when it starts and looks
// at it before each job or frame. A request reaches the commands running
// when it is made, never one that starts later.
class CancelCheck {
 public:
  CancelCheck();
  bool requested() const;

 private:
  std::uint64_t start_;
};

// Asks every command running now to stop at its next job or frame. Safe to
// call from a signal handler.
void request_cancel();

// The bridge's runner for `cancel_work`: answers at once with null.
Reply run_cancel_work(const Args& args, EventSink& events);

}  // namespace quillo::bridge
