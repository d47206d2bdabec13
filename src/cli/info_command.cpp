/*
 * Registers a sub-command that sends all given paths through the bridge as one image_info request
 * and prints the reply as indented JSON on stdout, leaving stderr to events and failures.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "cli/stderr_event_sink.h"
#include "cli/subcommands.h"

namespace quillo::cli {

void add_info_command(CLI::App& app, int& exit_code) {
  auto* sub = app.add_subcommand("info", "Print size, frames and errors of image files as JSON");
  // Shared ownership keeps the vector alive for the parser and the callback, which both use it
  // after this function has returned.
  auto files = std::make_shared<std::vector<std::string>>();
  sub->add_option("FILE", *files, "Image files")->required();
  sub->callback([files, &exit_code] {
    StderrEventSink events;
    const bridge::Reply reply =
        bridge::dispatch("image_info", bridge::Json{{"paths", *files}}, events);
    if (!reply) {
      std::fprintf(stderr, "%s\n", reply.error().c_str());
      exit_code = 1;
      return;
    }
    std::printf("%s\n", reply->dump(2, ' ', false, bridge::Json::error_handler_t::replace).c_str());
    exit_code = 0;
    // One record with an error turns the exit code to 1, though the whole reply has already been
    // printed.
    for (const auto& record : *reply) {
      if (!record["error"].is_null()) exit_code = 1;
    }
  });
}

}  // namespace quillo::cli
