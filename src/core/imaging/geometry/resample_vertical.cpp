// The vertical pass in its portable form: SSE2 where the build has it (any
// x86-64), plain loops elsewhere.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/geometry/resample.h"
#include "imaging/geometry/resample_lanes.h"

namespace quillo::imaging::detail {

#if defined(__SSE2__)
// Adds wk times sixteen 16-bit samples (lo: the first eight, hi: the last
// eight) to four float accumulators.
inline void accumulate16(__m128& a0, __m128& a1, __m128& a2, __m128& a3, __m128 wk, __m128i lo,
                         __m128i hi) {
  const __m128i zero = _mm_setzero_si128();
  a0 = _mm_add_ps(a0, _mm_mul_ps(wk, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero))));
  a1 = _mm_add_ps(a1, _mm_mul_ps(wk, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero))));
  a2 = _mm_add_ps(a2, _mm_mul_ps(wk, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero))));
  a3 = _mm_add_ps(a3, _mm_mul_ps(wk, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))));
}
#endif

// out[i] = sum_k w[k] * rows[k][i] for i < n. Sixteen floats per step keep
// four independent accumulators in flight.
void vertical_row(const float* const* rows, const float* w, std::uint32_t taps, float* out,
                  std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    v4 a0 = splat(0), a1 = splat(0), a2 = splat(0), a3 = splat(0);
    for (std::uint32_t k = 0; k < taps; ++k) {
      const v4 wk = splat(w[k]);
      const float* r = rows[k] + i;
      a0 += wk * load4(r);
      a1 += wk * load4(r + 4);
      a2 += wk * load4(r + 8);
      a3 += wk * load4(r + 12);
    }
    store4(out + i, a0);
    store4(out + i + 4, a1);
    store4(out + i + 8, a2);
    store4(out + i + 12, a3);
  }
  for (; i + 4 <= n; i += 4) {
    v4 a = splat(0);
    for (std::uint32_t k = 0; k < taps; ++k) a += splat(w[k]) * load4(rows[k] + i);
    store4(out + i, a);
  }
  vertical_tail(rows, w, taps, out, i, n);
}

#if defined(__SSE2__)
// Sixteen samples as two vectors of eight 16-bit lanes.
struct Lanes16 {
  __m128i lo, hi;
};

inline Lanes16 load16(const std::uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
}

inline Lanes16 load16(const std::uint16_t* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
}
#endif

// The vertical pass over integer rows: 8-bit rows read straight from the
// picture (a quarter of the memory traffic of float rows, which is what
// bounds this pass), or 16-bit ones holding premultiplied pixels exactly.
template <class Sample>
void vertical_integer(const Sample* const* rows, const float* w, std::uint32_t taps, float* out,
                      std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (std::uint32_t k = 0; k < taps; ++k) {
      const Lanes16 v = load16(rows[k] + i);
      accumulate16(a0, a1, a2, a3, _mm_set1_ps(w[k]), v.lo, v.hi);
    }
    _mm_storeu_ps(out + i, a0);
    _mm_storeu_ps(out + i + 4, a1);
    _mm_storeu_ps(out + i + 8, a2);
    _mm_storeu_ps(out + i + 12, a3);
  }
#endif
  vertical_tail(rows, w, taps, out, i, n);
}

void vertical_row_u8(const std::uint8_t* const* rows, const float* w, std::uint32_t taps,
                     float* out, std::size_t n) {
  vertical_integer(rows, w, taps, out, n);
}

void vertical_row_u16(const std::uint16_t* const* rows, const float* w, std::uint32_t taps,
                      float* out, std::size_t n) {
  vertical_integer(rows, w, taps, out, n);
}

}  // namespace quillo::imaging::detail
