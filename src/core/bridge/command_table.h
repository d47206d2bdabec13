#pragma once
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/event_sink.h"
#include "bridge/json.h"

namespace quillo::bridge {

// A command's reply: its JSON result, or the one text the page shows.
using Reply = std::expected<Json, std::string>;

// Blocking commands run one at a time on the host's command thread;
// background ones go to the background pool so a slow server never holds
// up the queue. Picture work runs on a small pool of its own beside both:
// a long list of photos neither waits behind an export nor takes the
// workers of the update check, and holds no more than a few decoded
// pictures at once. Immediate ones (a cancel, which must never wait behind
// the picture work it stops) are answered at once on the receiving thread
// and must not block.
enum class Mode { Blocking, Background, PictureWork, Immediate };

// Blocking commands keep their order among those that touch the same
// files: the picture commands (sources, caches, outputs) in one line, the
// banner reports (the usage folder) in another, so a banner click never
// waits for an export.
enum class Lane { Pictures, UsageFolder };

struct Command {
  std::string_view name;
  Mode mode;
  std::function<Reply(const Args&, EventSink&)> run;
  Lane lane = Lane::Pictures;
};

// The fixed table, matched by exact, case-sensitive name.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// Runs one call to completion on the calling thread. Hosts look up the
// mode first to choose that thread.
Reply dispatch(std::string_view name, const Json& arguments, EventSink& events);

}  // namespace quillo::bridge
