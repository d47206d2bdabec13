#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/json.h"

namespace quillo::animation {

// One scene offered to the animation workspace: a GIF frame or a photo.
struct SourceFrame {
  std::uint64_t index = 0;
  std::uint32_t delay_ms = 0;
  std::string thumb_path;  // what the screen shows
  std::string src_path;    // what the build reads at full size
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The reply of gif_load and images_load, so the page treats a batch of
// photos like the frames of one GIF.
struct AnimationSource {
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t total_ms = 0;
  std::vector<SourceFrame> frames;
};

// Keys in the order the page expects them.
bridge::Json to_json(const SourceFrame& frame);
bridge::Json to_json(const AnimationSource& source);

// Running total of display times; saturates rather than wrapping, so a
// long animation never reports a shorter length than its parts.
std::uint32_t add_ms(std::uint32_t total, std::uint32_t delay);

}  // namespace quillo::animation
