#pragma once
#include <string_view>

#include "bridge/json.h"

namespace quillo::bridge {

// Where a running command sends its progress events. Hosts implement it:
// the window posts to the page, serve mode streams to the browser, the
// command line prints. Emitting may fail (page gone); callers ignore that.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

// For callers that have nobody listening.
class NullEventSink final : public EventSink {
 public:
  bool emit(std::string_view, const Json&) override { return true; }
};

}  // namespace quillo::bridge
