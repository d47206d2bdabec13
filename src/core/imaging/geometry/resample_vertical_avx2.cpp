// The vertical pass for processors with AVX2 and FMA, chosen at run time;
// on other builds the names lead to the portable form.
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "imaging/geometry/resample.h"
#include "imaging/geometry/resample_lanes.h"

namespace quillo::imaging::detail {

#if defined(__x86_64__) && defined(__GNUC__)
// Wider forms of the vertical passes for processors with AVX2 and FMA,
// chosen at run time so the program still runs on any x86-64. They differ
// only in how eight samples become eight floats.
#define QUILLO_WIDE __attribute__((target("avx2,fma")))

QUILLO_WIDE inline __m256 load8(const float* p) { return _mm256_loadu_ps(p); }

QUILLO_WIDE inline __m256 load8(const std::uint8_t* p) {
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b));
}

QUILLO_WIDE inline __m256 load8(const std::uint16_t* p) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(b));
}

// Thirty-two outputs per step keep four independent accumulators in flight.
template <class Sample>
QUILLO_WIDE void vertical_wide(const Sample* const* rows, const float* w, std::uint32_t taps,
                               float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (std::uint32_t k = 0; k < taps; ++k) {
      const __m256 wk = _mm256_set1_ps(w[k]);
      const Sample* r = rows[k] + i;
      a0 = _mm256_fmadd_ps(wk, load8(r), a0);
      a1 = _mm256_fmadd_ps(wk, load8(r + 8), a1);
      a2 = _mm256_fmadd_ps(wk, load8(r + 16), a2);
      a3 = _mm256_fmadd_ps(wk, load8(r + 24), a3);
    }
    _mm256_storeu_ps(out + i, a0);
    _mm256_storeu_ps(out + i + 8, a1);
    _mm256_storeu_ps(out + i + 16, a2);
    _mm256_storeu_ps(out + i + 24, a3);
  }
  vertical_tail(rows, w, taps, out, i, n);
}

QUILLO_WIDE void vertical_row_wide(const float* const* rows, const float* w, std::uint32_t taps,
                                   float* out, std::size_t n) {
  vertical_wide(rows, w, taps, out, n);
}

QUILLO_WIDE void vertical_row_u8_wide(const std::uint8_t* const* rows, const float* w,
                                      std::uint32_t taps, float* out, std::size_t n) {
  vertical_wide(rows, w, taps, out, n);
}

QUILLO_WIDE void vertical_row_u16_wide(const std::uint16_t* const* rows, const float* w,
                                       std::uint32_t taps, float* out, std::size_t n) {
  vertical_wide(rows, w, taps, out, n);
}

#undef QUILLO_WIDE

bool wide_kernels() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}
#else
bool wide_kernels() { return false; }
void vertical_row_u8_wide(const std::uint8_t* const* rows, const float* w, std::uint32_t taps,
                          float* out, std::size_t n) {
  vertical_row_u8(rows, w, taps, out, n);
}
void vertical_row_wide(const float* const* rows, const float* w, std::uint32_t taps, float* out,
                       std::size_t n) {
  vertical_row(rows, w, taps, out, n);
}
void vertical_row_u16_wide(const std::uint16_t* const* rows, const float* w, std::uint32_t taps,
                           float* out, std::size_t n) {
  vertical_row_u16(rows, w, taps, out, n);
}
#endif

}  // namespace quillo::imaging::detail
