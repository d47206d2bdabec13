#pragma once
#include <array>
#include <cstdint>

namespace quillo::animation {

// A colour in the Oklab space, where straight-line distance follows how far
// apart two colours look far better than distance between sRGB values does.
struct Oklab {
  float L = 0;
  float a = 0;
  float b = 0;
};

// sRGB sample (0-255) to linear light (0-1), by table.
float srgb8_to_linear(std::uint8_t v);

Oklab oklab_from_srgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The cube root, rounded to the nearest float, the same on every system.
float cube_root(float x);

// From linear light (0-1 per channel, not clamped).
Oklab oklab_from_linear(float r, float g, float b);

// Linear light back to an 8-bit sRGB sample, clamped and rounded to nearest.
std::uint8_t srgb8_from_linear(float x);

// Back to 8-bit sRGB, clamped to the gamut and rounded to nearest.
std::array<std::uint8_t, 3> srgb8_from_oklab(const Oklab& c);

inline float oklab_distance2(const Oklab& x, const Oklab& y) {
  const float dL = x.L - y.L;
  const float da = x.a - y.a;
  const float db = x.b - y.b;
  return dL * dL + da * da + db * db;
}

}  // namespace quillo::animation
