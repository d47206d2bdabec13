#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "animation/animation_source.h"
#include "bridge/command_table.h"

namespace quillo::animation {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// Display time of a photo scene.
inline constexpr std::uint32_t kPhotoSceneMs = 1000;

// The screen preview's size: unchanged up to 1280 on the longer side,
// otherwise fitted inside 1280 x 1280 keeping the proportions.
Size preview_size(std::uint32_t width, std::uint32_t height);

// A photo that gave no scene, with the reason.
struct SkippedPhoto {
  std::string path;
  std::string error;
};

struct LoadedPhotos {
  AnimationSource source;
  std::vector<SkippedPhoto> skipped;  // in the order given
};

// One scene per readable photo, in the order given. A photo that cannot be
// read, or whose preview cannot be written, is skipped and listed with its
// reason: one bad file in a batch costs only itself. Fails only for an
// empty list.
std::expected<LoadedPhotos, std::string> images_load(const std::vector<std::string>& paths);

bridge::Reply run_images_load(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::animation
