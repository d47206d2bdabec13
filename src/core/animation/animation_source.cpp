/*
 * Converts animation scenes to the JSON sent to the page, the source nesting the frame conversion,
 * and adds up display times without overflow.
 */
#include "animation/animation_source.h"

#include <limits>

namespace quillo::animation {

bridge::Json to_json(const SourceFrame& frame) {
  bridge::Json out = bridge::Json::object();
  out["index"] = frame.index;
  out["delayMs"] = frame.delay_ms;
  out["thumbPath"] = frame.thumb_path;
  out["srcPath"] = frame.src_path;
  out["width"] = frame.width;
  out["height"] = frame.height;
  return out;
}

// Frames keep their vector order, and an empty source still yields an empty array, not null.
bridge::Json to_json(const AnimationSource& source) {
  bridge::Json frames = bridge::Json::array();
  for (const SourceFrame& frame : source.frames) frames.push_back(to_json(frame));
  bridge::Json out = bridge::Json::object();
  out["path"] = source.path;
  out["width"] = source.width;
  out["height"] = source.height;
  out["totalMs"] = source.total_ms;
  out["frames"] = std::move(frames);
  return out;
}

std::uint32_t add_ms(std::uint32_t total, std::uint32_t delay) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Comparing with the room left avoids overflow in the test itself: at a total of 4294967290 the
  // room is 5, so a delay of 10 gives the maximum, 4294967295.
  return delay > kMax - total ? kMax : total + delay;
}

}  // namespace quillo::animation
