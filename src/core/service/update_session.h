#pragma once
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/event_sink.h"
#include "bridge/json.h"
#include "service/updater.h"

namespace quillo::service {

// What the hosts' update operations share: the release found by the last
// check, kept until it is installed, and the rule that only one download
// runs at a time. Both hosts call it from a thread that may block.
class UpdateSession {
 public:
  explicit UpdateSession(UpdaterSettings settings);

  // {"version", "currentVersion", "notes", "date"} of a newer release, or
  // null when there is none.
  std::expected<bridge::Json, std::string> check();

  // Downloads, verifies and installs the release of the last check,
  // emitting "update-progress" with {"event": "Started", "contentLength"},
  // {"event": "Progress", "chunkLength"} and {"event": "Finished"}.
  std::expected<bridge::Json, std::string> install(bridge::EventSink& events);

 private:
  UpdaterSettings settings_;
  std::mutex mutex_;
  std::optional<Release> held_;
  bool installing_ = false;
};

// The program's own session, on the build settings.
UpdateSession& update_session();

}  // namespace quillo::service
