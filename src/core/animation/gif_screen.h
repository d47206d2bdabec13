#pragma once
// Frame differencing for the GIF writer. Every frame after the first is
// written as the smallest rectangle that holds its change on the screen,
// with the transparent index wherever the screen already shows the right
// colour, and each frame leaves its pixels in place for the next. Where a
// frame's own pixels did not change since the frame before, the screen keeps
// what it shows, so a still area keeps one colour reduction from frame to
// frame: it neither flickers nor costs bytes.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animation/quantizer.h"

namespace quillo::animation {

// One frame as the file stores it: its rectangle on the canvas, a colour
// table, one index per pixel of the rectangle, and the index that shows
// what is already on the screen (-1 for none).
struct GifFramePart {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> indices;
  int transparent = -1;
};

class GifScreen {
 public:
  GifScreen(std::uint16_t width, std::uint16_t height);

  // The part that turns the screen into `frame`, where `source` (RGBA, the
  // frame before its colour reduction) changed since the previous frame;
  // elsewhere the screen stays as it is. A frame that changes nothing is a
  // single transparent pixel, so it still takes its place and its delay.
  GifFramePart next(const QuantizedFrame& frame, std::span<const std::uint8_t> source);

 private:
  std::uint16_t width_;
  std::uint16_t height_;
  bool first_ = true;
  std::vector<std::array<std::uint8_t, 3>> screen_;  // what the file shows so far
  std::vector<std::array<std::uint8_t, 3>> source_;  // the previous frame's own pixels
};

}  // namespace quillo::animation
