#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animation/quantizer.h"

namespace quillo::animation::palette {

// Floyd–Steinberg in sRGB (the space the picture is judged in), with the
// nearest colour chosen in Oklab through the k-d tree, behind a cache of
// recent target colours.
// `out` holds one index per pixel.
void map_dithered(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 3>>& palette,
                  const QuantizeOptions& options, const detail::SearchTuning& tuning,
                  std::vector<std::uint8_t>& out);

}  // namespace quillo::animation::palette
