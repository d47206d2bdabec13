#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "imaging/picture.h"

namespace quillo::framing {

// A rectangle in photo pixels of the upright photo.
struct BoxRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

using Rgb = std::array<std::uint8_t, 3>;

// What a photo tells about its product. Without a plain background neither
// is known; a plain background with nothing on it has a colour but no box.
struct ProductFraming {
  std::optional<Rgb> background;
  std::optional<BoxRect> box;
};

// Finds the product's bounding box on a plain background. `picture` may be a
// reduced decode: `scale` photo pixels lie under one of its pixels, and the
// box is reported in photo pixels. Any picture layout is accepted.
ProductFraming find_product_box(const imaging::Picture& picture, double scale);

}  // namespace quillo::framing
