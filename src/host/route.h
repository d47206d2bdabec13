#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "host/command_queue.h"
#include "host/shell_ops.h"

namespace quillo::host {

// One call from the page, as both hosts receive it.
struct Call {
  std::string name;
  bridge::Json arguments = bridge::Json::object();
  bool too_deep = false;  // the arguments nested deeper than the bridge reads
};

// A message from the page, {"cmd": name, "args": {...}} plus whatever the
// host adds (the window's "id", left in `envelope`). The arguments are
// moved out, never copied. The error is the parser's message, or says that
// "cmd" is missing.
struct Message {
  bridge::Json envelope;
  Call call;
};
std::expected<Message, std::string> read_message(std::string_view text);

// Where every call goes: a write to a place the seller never chose is
// refused where the host keeps grants; the hosts' own operations start at once, the
// core's commands go to the queue (which starts background ones at once
// too), and a name known to neither is answered with the core's own
// unknown-command reply. `done` runs exactly once.
void route(Call call, ShellServices& services, CommandQueue& queue, Done done);

}  // namespace quillo::host
