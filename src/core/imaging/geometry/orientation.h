#pragma once
#include <cstdint>
#include <span>

#include "imaging/picture.h"

namespace quillo::imaging {

// The EXIF Orientation (tag 274) of the primary image, 1-8, or 0 when the
// content carries no readable one. Looks in JPEG APP1, PNG eXIf, WebP EXIF
// and bare TIFF.
int exif_orientation(std::span<const std::uint8_t> file);

// Turns a picture upright for the given orientation; any other value
// leaves it as it is. Works on every pixel layout.
Picture apply_orientation(Picture picture, int orientation);

}  // namespace quillo::imaging
