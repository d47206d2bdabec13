/*
 * Brings a picture of any channel count and sample type to RGBA bytes. to_rgba8 walks the pixels
 * and spreads the channels, while sample_at reads one sample by its index, counted in samples, and
 * scales it.
 */
#include "imaging/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillo::imaging {

namespace {

std::uint8_t sample_at(const Picture& p, std::size_t index) {
  switch (p.sample) {
    case SampleType::U8:
      return p.data[index];
    case SampleType::U16: {
      std::uint16_t v;
      std::memcpy(&v, &p.data[index * 2], 2);
      // Adding 32767, half the divisor, rounds to nearest: 128 gives 65407 / 65535 = 0 and 129
      // gives 65662 / 65535 = 1. The largest sum fits in 32 bits.
      return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    }
    case SampleType::F32: {
      float v;
      std::memcpy(&v, &p.data[index * 4], 4);
      if (!(v > 0.0f)) return 0;  // also catches NaN
      return static_cast<std::uint8_t>(std::lround(std::min(v, 1.0f) * 255.0f));
    }
  }
  return 0;
}

}  // namespace

Picture to_rgba8(const Picture& picture) {
  if (picture.channels == 4 && picture.sample == SampleType::U8) return picture;
  Picture out = make_rgba(picture.width, picture.height);
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  const std::size_t ch = picture.channels;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* o = &out.data[i * 4];
    const std::size_t base = i * ch;
    if (ch <= 2) {
      o[0] = o[1] = o[2] = sample_at(picture, base);
    } else {
      o[0] = sample_at(picture, base);
      o[1] = sample_at(picture, base + 1);
      o[2] = sample_at(picture, base + 2);
    }
    // With 2 or 4 channels alpha is the last sample of the pixel.
    o[3] = (ch == 2 || ch == 4) ? sample_at(picture, base + ch - 1) : 255;
  }
  return out;
}

}  // namespace quillo::imaging
