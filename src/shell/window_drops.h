#pragma once
#include <webkit2/webkit2.h>

#include <memory>

#include "bridge/event_sink.h"

namespace quillo::shell {

// Files dragged in from another program reach the page as "drag-drop"
// events with their paths (enter, over, leave, drop); drags inside the page
// stay WebKit's. One view per process.
void watch_file_drops(WebKitWebView* view, std::shared_ptr<bridge::EventSink> events);

}  // namespace quillo::shell
