#pragma once
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace quillo::animation::testing {

// A photo-like RGB frame: smooth ramps in three directions plus grain, so it
// holds thousands of distinct colours. The seed shifts the picture so two
// frames get different palettes.
inline std::vector<std::uint8_t> photo_rgb(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t seed = 1) {
  std::vector<std::uint8_t> out(std::size_t{width} * height * 3);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 29) - 4;  // -4..3
      const std::size_t i = (std::size_t{y} * width + x) * 3;
      const int r = static_cast<int>(x * 255 / (width - 1)) + grain;
      const int g = static_cast<int>(y * 255 / (height - 1)) - grain;
      const int b = static_cast<int>(((x + y + seed * 37) * 255 / (width + height)) % 256) + grain;
      out[i] = static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
      out[i + 1] = static_cast<std::uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
      out[i + 2] = static_cast<std::uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
    }
  return out;
}

inline std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb) {
  std::vector<std::uint8_t> out(rgb.size() / 3 * 4, 255);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i)
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = rgb[i * 3 + c];
  return out;
}

// Mean absolute difference per sample between two RGB buffers of equal size.
inline double mean_abs_error(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

}  // namespace quillo::animation::testing
