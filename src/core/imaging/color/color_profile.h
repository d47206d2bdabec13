#pragma once
// Colour management of decoded pictures: every picture leaves the decoders
// in sRGB, the space every marketplace and browser assumes for untagged
// files. Wide-gamut phone photos (Display P3), Adobe RGB studio files and
// profiled CMYK would otherwise come out dull or shifted.
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// The bytes of an embedded ICC profile; empty when the file has none.
using IccProfile = std::vector<std::uint8_t>;

// Converts a grey or RGB picture (8 or 16 bit, alpha kept) from the space
// its profile describes into sRGB, perceptual intent. Grey pictures become
// RGB. The picture is left exactly as it is, bit for bit, when the profile
// is empty, unreadable, of another colour space than the picture, or
// already sRGB (so an sRGB photo is never rounded a second time).
void convert_to_srgb(Picture& picture, std::span<const std::uint8_t> profile);

// Converts inverted (Adobe-style) CMYK, 8 bit in four channels, into RGB
// through its CMYK profile. False, with the picture unchanged, when the
// profile is missing, unreadable or not a CMYK one.
bool cmyk_to_srgb(Picture& cmyk, std::span<const std::uint8_t> profile);

// CIE xy chromaticities of an RGB space's primaries and white point.
struct Chromaticities {
  double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
};
enum class ToneCurve { Srgb, Bt709, Gamma22, Gamma28, Linear };

// An RGB profile for colour described by numbers rather than a profile
// (the coded colour parameters of HEIF and AVIF files).
IccProfile rgb_profile(const Chromaticities& space, ToneCurve curve);

}  // namespace quillo::imaging
