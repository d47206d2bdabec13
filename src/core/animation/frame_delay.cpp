/*
 * Turns a delay ratio into whole milliseconds; both public functions share one division and differ
 * in the floor they pass.
 */
#include "animation/frame_delay.h"

#include <algorithm>

namespace quillo::animation {

namespace {

// The division truncates, so 100/3 gives 33. A zero denominator counts as 1.
std::uint32_t whole_ms(std::uint32_t numerator, std::uint32_t denominator, std::uint32_t floor) {
  return std::max(numerator / (denominator == 0 ? 1 : denominator), floor);
}

}  // namespace

std::uint32_t loaded_scene_delay_ms(std::uint32_t numerator, std::uint32_t denominator) {
  return whole_ms(numerator, denominator, 10);
}

std::uint32_t exported_frame_delay_ms(std::uint32_t numerator, std::uint32_t denominator) {
  return whole_ms(numerator, denominator, 20);
}

}  // namespace quillo::animation
