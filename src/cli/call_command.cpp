/*
 * Registers `call`, which parses the argument text as JSON, passes it to bridge::dispatch under
 * the given name and prints the reply on stdout. Text that does not parse ends with exit code 2
 * before anything is dispatched; a command that fails ends with 1.
 */
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "bridge/command_table.h"
#include "cli/stderr_event_sink.h"
#include "cli/subcommands.h"

namespace quillo::cli {

void add_call_command(CLI::App& app, int& exit_code) {
  auto* sub = app.add_subcommand("call", "Run one command as the page would and print its reply");
  auto name = std::make_shared<std::string>();
  auto args_text = std::make_shared<std::string>("{}");
  sub->add_option("NAME", *name, "Command name, for example image_info")->required();
  sub->add_option("ARGS_JSON", *args_text, "Argument object as JSON, or - to read it from stdin");
  sub->callback([name, args_text, &exit_code] {
    std::string text = *args_text;
    // Reads stdin to its end, so the command waits until the input is closed. Without ARGS_JSON
    // the text is still "{}", an empty argument object.
    if (text == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    bridge::Json arguments;
    try {
      arguments = bridge::Json::parse(text);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      exit_code = 2;
      return;
    }
    StderrEventSink events;
    const bridge::Reply reply = bridge::dispatch(*name, arguments, events);
    if (reply) {
      std::printf("%s\n", bridge::to_wire(*reply).c_str());
      exit_code = 0;
    } else {
      std::fprintf(stderr, "%s\n", reply.error().c_str());
      exit_code = 1;
    }
  });
}

}  // namespace quillo::cli
