/*
 * Converts palette colours between packed 0xRRGGBB, float sRGB, weighted Oklab and 8-bit channels,
 * so unrounded centres can be compared at full precision.
 */
#include "animation/palette/colors.h"

#include <algorithm>
#include <cmath>

namespace quillo::animation::palette {

// The top byte must be 0, since red is shifted down unmasked.
Rgb rgb_of_packed(std::uint32_t c) {
  return {static_cast<float>(c >> 16), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>(c & 0xFF)};
}

Oklab weighted_oklab(const Rgb& c, float weight) {
  auto linear = [](float v) {
    // Computed rather than looked up, because channels may be fractional; out-of-range ones are
    // clamped first.
    const float s = std::clamp(v, 0.0f, 255.0f) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
  };
  return weighted(oklab_from_linear(linear(c[0]), linear(c[1]), linear(c[2])), weight);
}

std::array<std::uint8_t, 3> rgb8(const Rgb& c) {
  auto level = [](float v) {
    // Halves round up: 127.5 becomes 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  return {level(c[0]), level(c[1]), level(c[2])};
}

std::vector<Oklab> weighted_oklab(const std::vector<Rgb>& centres, float weight) {
  std::vector<Oklab> out(centres.size());
  for (std::size_t i = 0; i < centres.size(); ++i) out[i] = weighted_oklab(centres[i], weight);
  return out;
}

}  // namespace quillo::animation::palette
