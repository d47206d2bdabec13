#pragma once
#include <cstdint>
#include <expected>
#include <string>

#include "animation/animation_source.h"
#include "bridge/command_table.h"

namespace quillo::animation {


// Splits a GIF into its frames, each kept once as a PNG in the file's cache
// folder so the workspace can show it and the build can read it back.
std::expected<AnimationSource, std::string> gif_load(const std::string& path_text);

bridge::Reply run_gif_load(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::animation
