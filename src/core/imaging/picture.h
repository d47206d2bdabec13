#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/memory_budget.h"
#include "imaging/pixel_buffer.h"

namespace quillo::imaging {

// Sample types a decoder may hand over. Rendering works in the source's own
// layout and converts to RGBA 8-bit only at the end.
enum class SampleType : std::uint8_t { U8, U16, F32 };

// A decoded picture, rows packed top to bottom without padding.
// channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (alpha straight, not
// premultiplied). U16 and F32 samples are stored in native byte order.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 4;
  SampleType sample = SampleType::U8;
  PixelBuffer data;

  std::size_t bytes_per_sample() const {
    return sample == SampleType::U8 ? 1 : sample == SampleType::U16 ? 2 : 4;
  }
  std::size_t pixel_bytes() const { return bytes_per_sample() * channels; }
  std::size_t row_bytes() const { return pixel_bytes() * width; }
  bool empty() const { return width == 0 || height == 0; }
};

// RGBA 8-bit of the given size, zero-filled (fully transparent). Throws
// PictureTooLarge beyond the memory budget.
inline Picture make_rgba(std::uint32_t width, std::uint32_t height) {
  if (!fits_memory(width, height, 4)) throw PictureTooLarge(width, height);
  Picture p{width, height, 4, SampleType::U8, {}};
  p.data.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return p;
}

}  // namespace quillo::imaging
