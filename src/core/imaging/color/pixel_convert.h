#pragma once
#include "imaging/picture.h"

namespace quillo::imaging {

// Any layout to RGBA 8-bit: grey is copied into R, G and B, a layout without
// alpha becomes opaque, 16-bit and floating-point samples are scaled to
// 0-255 (rounded to nearest, clamped).
Picture to_rgba8(const Picture& picture);

// The same for one row of `pixels` pixels laid out as `layout` says (its
// channels and sample type; its size and data are not used).
void row_to_rgba8(const Picture& layout, const std::uint8_t* in, std::size_t pixels,
                  std::uint8_t* out);

}  // namespace quillo::imaging
