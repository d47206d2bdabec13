#include "bridge/command_table.h"

#include <array>

#include "animation/gif_build.h"
#include "animation/gif_load.h"
#include "animation/images_load.h"
#include "imaging/image_info.h"

namespace quillo::bridge {

namespace {

// Each command's module supplies its runner; add one line per command.
const auto kCommands = std::to_array<Command>({
    {"image_info", Mode::Blocking, imaging::run_image_info},
    {"gif_load", Mode::Blocking, animation::run_gif_load},
    {"images_load", Mode::Blocking, animation::run_images_load},
    {"gif_build", Mode::Blocking, animation::run_gif_build},
});

}  // namespace

std::span<const Command> command_table() { return kCommands; }

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Reply dispatch(std::string_view name, const Json& arguments, EventSink& events) {
  const Command* command = find_command(name);
  if (command == nullptr) return std::unexpected("command " + std::string(name) + " not found");
  try {
    return command->run(Args(name, arguments), events);
  } catch (const std::exception& e) {
    // A library fault must still end in exactly one reply.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace quillo::bridge
