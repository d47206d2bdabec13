/*
 * Rewrites pixels of one to four channels as 8-bit RGBA. The sample type and then the channel
 * count are resolved once per call, which selects a loop compiled for that pair, so neither is
 * tested per pixel. Whole pictures go through the row routine as one long row, which relies on
 * rows being packed without padding.
 */
#include "imaging/color/pixel_convert.h"

#include <algorithm>
#include <cstring>

namespace quillo::imaging {

namespace {

// One sample to 0-255, rounded to nearest. U16 keeps exact integer rounding;
// floats are clamped to 0-1 first and NaN counts as 0.
struct FromU8 {
  static std::uint8_t at(const std::uint8_t* d, std::size_t i) { return d[i]; }
};
struct FromU16 {
  static std::uint8_t at(const std::uint8_t* d, std::size_t i) {
    std::uint16_t v;
    std::memcpy(&v, d + i * 2, 2);
    // The largest sum, 65535 * 255 + 32767, fits 32 bits. Rounding turns over between 128, which
    // gives 0, and 129, which gives 1.
    return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
  }
};
struct FromF32 {
  static std::uint8_t at(const std::uint8_t* d, std::size_t i) {
    float v;
    std::memcpy(&v, d + i * 4, 4);
    // Written as a negated test because NaN fails the comparison; v <= 0 would let it through to
    // the integer cast, which is undefined for NaN.
    if (!(v > 0.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<int>(std::min(v, 1.0f) * 255.0f + 0.5f));
  }
};

template <class From, std::size_t C>
void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, out += 4) {
    const std::size_t base = i * C;
    if constexpr (C <= 2) {
      out[0] = out[1] = out[2] = From::at(in, base);
    } else {
      out[0] = From::at(in, base);
      out[1] = From::at(in, base + 1);
      out[2] = From::at(in, base + 2);
    }
    out[3] = (C == 2 || C == 4) ? From::at(in, base + C - 1) : 255;
  }
}

template <class From>
void convert_any(std::size_t channels, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t pixels) {
  switch (channels) {
    case 1:
      return convert<From, 1>(in, out, pixels);
    case 2:
      return convert<From, 2>(in, out, pixels);
    case 3:
      return convert<From, 3>(in, out, pixels);
    default:
      return convert<From, 4>(in, out, pixels);
  }
}

}  // namespace

// Checks no lengths: in must hold pixels times the layout's pixel size, out four bytes a pixel,
// and channels must be 1 to 4.
void row_to_rgba8(const Picture& layout, const std::uint8_t* in, std::size_t pixels,
                  std::uint8_t* out) {
  switch (layout.sample) {
    case SampleType::U8:
      if (layout.channels == 4) {
        std::memcpy(out, in, pixels * 4);
        return;
      }
      return convert_any<FromU8>(layout.channels, in, out, pixels);
    case SampleType::U16:
      return convert_any<FromU16>(layout.channels, in, out, pixels);
    case SampleType::F32:
      return convert_any<FromF32>(layout.channels, in, out, pixels);
  }
}

Picture to_rgba8(const Picture& picture) {
  if (picture.channels == 4 && picture.sample == SampleType::U8) return picture;
  Picture out = make_rgba(picture.width, picture.height);
  // Widened before multiplying: 70000 x 70000 does not fit 32 bits.
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  // A picture whose buffer is shorter than its size claims stays transparent
  // rather than being read past its end.
  if (picture.channels < 1 || picture.channels > 4 ||
      picture.data.size() < pixels * picture.pixel_bytes())
    return out;
  row_to_rgba8(picture, picture.data.data(), pixels, out.data.data());
  return out;
}

}  // namespace quillo::imaging
