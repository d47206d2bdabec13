#pragma once
#include <cstdint>

namespace quillo::animation {

// A GIF keeps each frame's delay as a ratio to whole milliseconds. Two uses
// read it, each with its own floor.

// A scene loaded into the animation workspace: never below 10 ms. Many files
// carry 0, and browsers play those at about 10 ms, so the scene keeps the
// pace the seller saw.
std::uint32_t loaded_scene_delay_ms(std::uint32_t numerator, std::uint32_t denominator);

// A frame of an animated photo exported as a thumbnail: never below 20 ms.
// Browsers stretch shorter delays anyway, and a 0 would make the frame flash
// by.
std::uint32_t exported_frame_delay_ms(std::uint32_t numerator, std::uint32_t denominator);

}  // namespace quillo::animation
