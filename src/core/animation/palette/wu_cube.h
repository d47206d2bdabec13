#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "animation/palette/colors.h"

namespace quillo::animation::palette {

// Up to `max_colors` starting centres by Wu's colour cube over `cells`^3
// cells: distinct colours in weighted Oklab, their sRGB values and pixel
// counts, index for index.
std::vector<Rgb> wu_palette(std::span<const Oklab> colors, std::span<const Rgb> values,
                            std::span<const std::uint32_t> counts, std::uint32_t cells,
                            std::uint32_t max_colors);

}  // namespace quillo::animation::palette
