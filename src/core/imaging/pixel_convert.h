#pragma once
#include "imaging/picture.h"

namespace quillo::imaging {

// Any layout to RGBA 8-bit: grey is copied into R, G and B, a layout without
// alpha becomes opaque, 16-bit and floating-point samples are scaled to
// 0-255 (rounded to nearest, clamped).
Picture to_rgba8(const Picture& picture);

}  // namespace quillo::imaging
