#include "bridge/command_table.h"

#include <array>

#include "animation/gif_build.h"
#include "animation/gif_load.h"
#include "animation/images_load.h"
#include "bridge/cancel.h"
#include "framing/find_product_boxes.h"
#include "imaging/image_info.h"
#include "service/banner.h"
#include "thumbs/export_job.h"
#include "thumbs/list_pictures.h"
#include "thumbs/output_size.h"

namespace quillo::bridge {

namespace {

// Each command's module supplies its runner; add one line per command.
const std::array kCommands = {
    Command{"image_info", Mode::Blocking, imaging::run_image_info},
    Command{"export_thumbnails", Mode::Blocking, thumbs::run_export_thumbnails},
    Command{"gif_load", Mode::Blocking, animation::run_gif_load},
    Command{"images_load", Mode::Blocking, animation::run_images_load},
    Command{"gif_build", Mode::Blocking, animation::run_gif_build},
    Command{"banner_fetch", Mode::Background, service::run_banner_fetch},
    Command{"banner_seen", Mode::Blocking, service::run_banner_seen, Lane::UsageFolder},
    Command{"banner_click_url", Mode::Blocking, service::run_banner_click_url,
            Lane::UsageFolder},
    // Beyond the eight: small list pictures, off the command thread so that
    // loading many large photos never holds up the other commands.
    Command{"list_pictures", Mode::PictureWork, thumbs::run_list_pictures},
    // The product's box on a plain backdrop, for framing a batch at once.
    Command{"find_product_boxes", Mode::PictureWork, framing::run_find_product_boxes},
    // The size of one photo's file in one channel, for its preview card.
    Command{"output_size", Mode::PictureWork, thumbs::run_output_size},
    // Stops the running export or animation build at its next job or frame.
    Command{"cancel_work", Mode::Immediate, run_cancel_work},
};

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
