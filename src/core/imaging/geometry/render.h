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

// Where an inset is drawn on a channel's canvas, in output pixels: the
// top-left may be negative (clipped by the canvas), the size is at least 1.
struct InsetPlacement {
  std::int64_t left = 0, top = 0;
  std::uint32_t width = 1, height = 1;
};

// The placement of an inset's dest on a canvas of the given width that shows
// the crop; rounds halves away from zero. The page draws its previews by the
// same rule.
InsetPlacement inset_placement(const CropRect& crop, std::uint32_t width, const CropRect& dest);

// One channel's picture: the crop scaled to width x height over the pad
// colour, the tone curve (used only with exactly 256 entries) and the
// insets on top. Always opaque RGBA 8-bit of exactly width x height.
Picture render_thumbnail(const Picture& source, const CropRect& crop, std::uint32_t width,
                         std::uint32_t height, Rgba pad, std::span<const std::uint8_t> curve,
                         std::span<const ZoomPatch> zooms);

// "#rrggbb" text to an opaque colour; white when absent or unreadable.
Rgba parse_pad_color(const std::optional<std::string>& text);

}  // namespace quillo::imaging
