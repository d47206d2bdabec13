#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// Geometry in source pixels of the upright picture; may reach outside it.
struct CropRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct ZoomPatch {
  CropRect src;
  CropRect dest;
};

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Rgba&) const = default;
};

// One channel's picture: the crop scaled to width x height over the pad
// colour, the tone curve (used only with exactly 256 entries) and the
// insets on top. Always opaque RGBA 8-bit of exactly width x height.
Picture render_thumbnail(const Picture& source, const CropRect& crop, std::uint32_t width,
                         std::uint32_t height, Rgba pad, std::span<const std::uint8_t> curve,
                         std::span<const ZoomPatch> zooms);

// "#rrggbb" text to an opaque colour; white when absent or unreadable.
Rgba parse_pad_color(const std::optional<std::string>& text);

}  // namespace quillo::imaging
