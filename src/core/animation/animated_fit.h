#pragma once
// An animated output held under its channel's file-size ceiling: a WebP by
// the quality search, a GIF by fewer palette colours.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "animation/animation_encoder.h"
#include "imaging/quality_search.h"

namespace quillo::animation {

// Fewer colours than this make a photo's GIF blotchy; the ladder stops here.
inline constexpr std::uint32_t kFewestGifColors = 32;

struct AnimatedFit {
  imaging::Bytes file;
  int quality = 0;          // WebP: the quality written; 0 for GIF
  std::uint32_t colors = 0;  // GIF: the palette size the frames were held to; 0 for WebP
  bool lowered = false;     // below the channel's quality, or fewer than 256 colours
  int encodes = 0;
};

// Adds every frame, in order, to an opened encoder. False when the work was
// cancelled meanwhile; an error text ends the output.
using FeedFrames = std::function<std::expected<bool, std::string>(AnimationEncoder&)>;

// Encodes the animation as often as the search needs, each time to
// `scratch` (a private file the caller removes), and returns the smallest
// file that fits: none when cancelled. When nothing fits, the error is the
// ceiling sentence naming the smallest size reached.
std::expected<std::optional<AnimatedFit>, std::string> fit_animation(
    AnimationFormat format, const std::filesystem::path& scratch, std::uint32_t width,
    std::uint32_t height, std::uint8_t quality, std::uint64_t max_bytes, const FeedFrames& feed);

}  // namespace quillo::animation
