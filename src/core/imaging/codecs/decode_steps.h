#pragma once
// The steps of decode_still and decode_gif, for the probe, which needs the
// same outcomes without turning pixels it drops or holding every frame.
#include <expected>
#include <filesystem>
#include <string>

#include "imaging/color/color_profile.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/picture.h"
#include "imaging/source.h"

namespace quillo::imaging {

struct OrientedPicture {
  Picture picture;      // as stored in the file
  int orientation = 0;  // EXIF value 1-8, or 0 when none
  std::uint32_t reduction = 1;
  // Applied only by those who keep the pixels: the probe drops them.
  IccProfile icc_profile{};
};

std::expected<OrientedPicture, std::string> decode_still_unturned(
    const std::filesystem::path& path, const ScaleNeed& need = {});

std::expected<gif::Composed, std::string> decode_gif_with(const std::filesystem::path& path,
                                                          const gif::Options& options);

// Only files named ".gif", in any letter case, can be animated.
bool named_as_gif(std::string text);

}  // namespace quillo::imaging
