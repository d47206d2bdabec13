#pragma once
// The colour terms the palette steps share: sRGB values as floats, and the
// weighted Oklab coordinates every comparison uses.
#include <array>
#include <cstdint>
#include <vector>

#include "animation/oklab.h"

namespace quillo::animation::palette {

// An sRGB colour, 0-255 a channel, unrounded.
using Rgb = std::array<float, 3>;

// 0xRRGGBB of three 8-bit channels.
inline std::uint32_t pack(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

inline std::array<std::uint8_t, 3> unpack(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}

Rgb rgb_of_packed(std::uint32_t c);

// Oklab with lightness scaled by `weight`: the coordinates every comparison
// uses. Lightness steps count a little less than hue and chroma steps here;
// at full weight, palettes crowd the lightness axis and leave colourful
// areas coarse.
inline Oklab weighted(const Oklab& c, float weight) { return {c.L * weight, c.a, c.b}; }

Oklab weighted_oklab(const Rgb& c, float weight);
std::vector<Oklab> weighted_oklab(const std::vector<Rgb>& centres, float weight);

// The nearest 8-bit colour.
std::array<std::uint8_t, 3> rgb8(const Rgb& c);

}  // namespace quillo::animation::palette
