#pragma once
// What the resampler's files share: four-float vectors, the row padding the
// vector loads rely on, and the sample scales. Internal to resampling.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/picture.h"

namespace quillo::imaging::detail {

// Four floats in one register; g++ lowers the arithmetic to SSE on any x86-64
// (and to wider units where the build allows), without intrinsics.
using v4 = float __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }
inline v4 splat(float f) { return v4{f, f, f, f}; }

// Rows handed to the horizontal kernel are read four floats at a time, so a
// three-channel pixel at the end of a row reads one float past it.
inline constexpr std::size_t kRowPad = 4;

inline bool has_alpha(const Picture& p) { return p.channels == 2 || p.channels == 4; }

inline float max_value(SampleType s) {
  return s == SampleType::U8 ? 255.0f : s == SampleType::U16 ? 65535.0f : 1.0f;
}

// The scalar rest of a row, past what the vector loops took.
template <class Sample>
inline void vertical_tail(const Sample* const* rows, const float* w, std::uint32_t taps, float* out,
                          std::size_t i, std::size_t n) {
  for (; i < n; ++i) {
    float a = 0;
    for (std::uint32_t k = 0; k < taps; ++k) a += w[k] * static_cast<float>(rows[k][i]);
    out[i] = a;
  }
}

}  // namespace quillo::imaging::detail
