#include "animation/oklab.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quillo::animation {
namespace {

struct LinearTable {
  std::array<float, 256> v{};
  LinearTable() {
    for (int i = 0; i < 256; ++i) {
      const double s = i / 255.0;
      v[i] = static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
  }
};

const LinearTable& linear_table() {
  static const LinearTable table;
  return table;
}

}  // namespace

// The C runtimes of the two systems round cube roots differently in the last
// place, which is enough to move a palette entry between builds of one GIF.
// Splitting off the exponent by bits and Halley steps in double use only
// exactly rounded arithmetic, so every build gets the same float; it is also
// quicker than the library's cbrtf.
float cube_root(float x) {
  if (!(x > 0.0f) || !(x < std::numeric_limits<float>::infinity())) {
    return x < 0.0f ? -cube_root(-x) : x;
  }
  const double d = x;  // float subnormals are normal doubles, so one path serves all
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const int exponent = static_cast<int>(bits >> 52) - 1022;  // d = m * 2^exponent, m in [0.5, 1)
  const double m = std::bit_cast<double>((bits & 0x000f'ffff'ffff'ffffULL) | 0x3fe0'0000'0000'0000ULL);
  const int third = (exponent + 300) / 3 - 100;  // rounds down for negative exponents too
  const int rest = exponent - 3 * third;
  const double t = m * static_cast<double>(1 << rest);     // in [0.5, 4)
  double y = 0.59628 + 0.41584 * t - 0.04201 * t * t;      // within 3 % of the root there
  for (int i = 0; i < 2; ++i) {
    const double y3 = y * y * y;
    y = y * (y3 + 2.0 * t) / (2.0 * y3 + t);
  }
  return static_cast<float>(y * std::bit_cast<double>(static_cast<std::uint64_t>(third + 1023) << 52));
}

std::uint8_t srgb8_from_linear(float x) {
  const double c = std::clamp(static_cast<double>(x), 0.0, 1.0);
  const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(std::clamp(s * 255.0, 0.0, 255.0)));
}

float srgb8_to_linear(std::uint8_t v) { return linear_table().v[v]; }

Oklab oklab_from_srgb8(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  const auto& lin = linear_table().v;
  return oklab_from_linear(lin[r8], lin[g8], lin[b8]);
}

Oklab oklab_from_linear(float r, float g, float b) {
  const float l = cube_root(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = cube_root(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = cube_root(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

std::array<std::uint8_t, 3> srgb8_from_oklab(const Oklab& c) {
  const float l_ = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
  const float m_ = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
  const float s_ = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
  const float l = l_ * l_ * l_;
  const float m = m_ * m_ * m_;
  const float s = s_ * s_ * s_;
  return {srgb8_from_linear(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          srgb8_from_linear(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          srgb8_from_linear(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s)};
}

}  // namespace quillo::animation
