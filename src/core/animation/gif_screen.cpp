#include "animation/gif_screen.h"

#include <algorithm>

namespace quillo::animation {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

Rgb rgb_at(std::span<const std::uint8_t> rgba, std::size_t i) {
  return {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
}

GifFramePart nothing_changed() {
  GifFramePart part;
  part.width = part.height = 1;
  part.palette = {Rgb{0, 0, 0}, Rgb{0, 0, 0}};
  part.indices = {0};
  part.transparent = 0;
  return part;
}

}  // namespace

GifScreen::GifScreen(std::uint16_t width, std::uint16_t height) : width_(width), height_(height) {}

GifFramePart GifScreen::next(const QuantizedFrame& frame, std::span<const std::uint8_t> source) {
  const std::size_t pixels = std::size_t{width_} * height_;
  if (first_) {
    // Taken with the first frame, not at open: a canvas that never gets a
    // frame costs nothing.
    screen_.resize(pixels);
    source_.resize(pixels);
    first_ = false;
    for (std::size_t i = 0; i < pixels; ++i) {
      screen_[i] = frame.palette[frame.indices[i]];
      source_[i] = rgb_at(source, i);
    }
    return {0, 0, width_, height_, frame.palette, frame.indices, -1};
  }

  // Which pixels the frame changes on the screen, and the rectangle around them.
  std::vector<std::uint8_t> changes(pixels, 0);
  std::size_t left = width_, right = 0, top = height_, bottom = 0;
  for (std::size_t y = 0, i = 0; y < height_; ++y) {
    for (std::size_t x = 0; x < width_; ++x, ++i) {
      const Rgb own = rgb_at(source, i);
      if (own == source_[i]) continue;
      source_[i] = own;
      if (frame.palette[frame.indices[i]] == screen_[i]) continue;
      changes[i] = 1;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (left > right) return nothing_changed();

  GifFramePart part;
  part.left = static_cast<std::uint16_t>(left);
  part.top = static_cast<std::uint16_t>(top);
  part.width = static_cast<std::uint16_t>(right - left + 1);
  part.height = static_cast<std::uint16_t>(bottom - top + 1);
  part.indices.resize(std::size_t{part.width} * part.height);

  // A table of just the colours the rectangle draws, plus one for "as on
  // the screen"; short tables also make short codes.
  std::array<int, 256> compact;
  compact.fill(-1);
  bool unchanged_inside = false;
  for (std::size_t y = top; y <= bottom; ++y) {
    for (std::size_t x = left, i = y * width_ + left; x <= right; ++x, ++i) {
      if (!changes[i]) {
        unchanged_inside = true;
        continue;
      }
      int& slot = compact[frame.indices[i]];
      if (slot < 0) {
        slot = static_cast<int>(part.palette.size());
        part.palette.push_back(frame.palette[frame.indices[i]]);
      }
    }
  }
  const bool room_for_transparent = part.palette.size() < 256;
  if (unchanged_inside && room_for_transparent) {
    part.transparent = static_cast<int>(part.palette.size());
    part.palette.push_back(Rgb{0, 0, 0});
  } else if (unchanged_inside) {
    // Every index is taken: the rectangle is written whole with the frame's
    // own colours, as a frame without differencing would be.
    part.palette = frame.palette;
    for (std::size_t k = 0; k < compact.size(); ++k) compact[k] = static_cast<int>(k);
  }

  for (std::size_t y = top, o = 0; y <= bottom; ++y) {
    for (std::size_t x = left, i = y * width_ + left; x <= right; ++x, ++i, ++o) {
      if (changes[i] || part.transparent < 0) {
        part.indices[o] = static_cast<std::uint8_t>(compact[frame.indices[i]]);
        screen_[i] = frame.palette[frame.indices[i]];
      } else {
        part.indices[o] = static_cast<std::uint8_t>(part.transparent);
      }
    }
  }
  return part;
}

}  // namespace quillo::animation
