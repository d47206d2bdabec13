#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillo::imaging {

namespace {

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
constexpr std::size_t kRowPad = 4;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

bool has_alpha(const Picture& p) { return p.channels == 2 || p.channels == 4; }

float max_value(SampleType s) {
  return s == SampleType::U8 ? 255.0f : s == SampleType::U16 ? 65535.0f : 1.0f;
}

// Source row `row`, columns [col, col + count), to floats in the source's own
// scale, premultiplied when the layout has alpha.
void load_row(const Picture& src, std::uint32_t row, std::uint32_t col, std::uint32_t count,
              float* out) {
  const std::size_t ch = src.channels;
  const std::size_t n = static_cast<std::size_t>(count) * ch;
  const std::uint8_t* base = src.data.data() + row * src.row_bytes() + col * src.pixel_bytes();
  switch (src.sample) {
    case SampleType::U8:
      for (std::size_t i = 0; i < n; ++i) out[i] = base[i];
      break;
    case SampleType::U16:
      for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, base + i * 2, 2);
        out[i] = v;
      }
      break;
    case SampleType::F32:
      std::memcpy(out, base, n * sizeof(float));
      break;
  }
  if (has_alpha(src)) {
    const float inv = 1.0f / max_value(src.sample);
    for (std::size_t p = 0; p < count; ++p) {
      float* px = out + p * ch;
      // Only float alpha can leave 0-1 (or be NaN); held there, colour is
      // premultiplied and unpremultiplied by the same value.
      if (src.sample == SampleType::F32)
        px[ch - 1] = px[ch - 1] > 0.0f ? std::min(px[ch - 1], 1.0f) : 0.0f;
      const float a = px[ch - 1] * inv;
      for (std::size_t c = 0; c + 1 < ch; ++c) px[c] *= a;
    }
  }
}

// 8-bit row with alpha, premultiplied without rounding: colour x alpha, and
// alpha x 255 to share that scale. Half the bytes of floats, which is what
// the vertical pass is bound by.
template <std::size_t C>
void premultiply16(const std::uint8_t* px, std::size_t count, std::uint16_t* out) {
  for (std::size_t p = 0; p < count; ++p) {
    const unsigned a = px[p * C + C - 1];
    for (std::size_t c = 0; c + 1 < C; ++c)
      out[p * C + c] = static_cast<std::uint16_t>(px[p * C + c] * a);
    out[p * C + C - 1] = static_cast<std::uint16_t>(a * 255);
  }
}

void load_row_premultiplied16(const Picture& src, std::uint32_t row, std::uint32_t col,
                              std::uint32_t count, std::uint16_t* out) {
  const std::uint8_t* px = src.data.data() + row * src.row_bytes() + col * src.pixel_bytes();
  if (src.channels == 2) return premultiply16<2>(px, count, out);
  premultiply16<4>(px, count, out);
}

// Floats of one output row back to the source's layout.
void store_row(const float* in, std::uint32_t count, const Picture& like, std::uint8_t* out,
               std::vector<float>& scratch) {
  const std::size_t ch = like.channels;
  const std::size_t n = static_cast<std::size_t>(count) * ch;
  const float maxv = max_value(like.sample);
  if (has_alpha(like)) {
    scratch.assign(in, in + n);
    for (std::size_t p = 0; p < count; ++p) {
      float* px = scratch.data() + p * ch;
      const float a = std::min(px[ch - 1], maxv);
      const float norm = a / maxv;
      // Ringing can push alpha past its range: treated as the opaque pixel it
      // will be stored as, so the colour composites as the premultiplied sum
      // says. At or below zero nothing is visible.
      const float k = norm > 1e-6f ? 1.0f / norm : 0.0f;
      for (std::size_t c = 0; c + 1 < ch; ++c) px[c] *= k;
    }
    in = scratch.data();
  }
  switch (like.sample) {
    case SampleType::U8:
      for (std::size_t i = 0; i < n; ++i) {
        const float v = std::clamp(in[i], 0.0f, 255.0f) + 0.5f;
        out[i] = static_cast<std::uint8_t>(static_cast<int>(v));
      }
      break;
    case SampleType::U16:
      for (std::size_t i = 0; i < n; ++i) {
        const float v = std::clamp(in[i], 0.0f, 65535.0f) + 0.5f;
        const auto s = static_cast<std::uint16_t>(static_cast<int>(v));
        std::memcpy(out + i * 2, &s, 2);
      }
      break;
    case SampleType::F32:
      std::memcpy(out, in, n * sizeof(float));
      break;
  }
}

}  // namespace

namespace detail {

// The scalar rest of a row, past what the vector loops took.
template <class Sample>
void vertical_tail(const Sample* const* rows, const float* w, std::uint32_t taps, float* out,
                   std::size_t i, std::size_t n) {
  for (; i < n; ++i) {
    float a = 0;
    for (std::uint32_t k = 0; k < taps; ++k) a += w[k] * static_cast<float>(rows[k][i]);
    out[i] = a;
  }
}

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

}  // namespace detail

namespace {

// One row through the horizontal weights. Three- and four-channel pixels are
// one vector each; four output pixels are filtered together so their sums do
// not wait on each other.
template <std::size_t C>
void horizontal_row(const float* in, const AxisWeights& ax, float* out, std::size_t count) {
  const std::uint32_t taps = ax.taps;
  const std::uint32_t* first = ax.first.data();
  const float* weights = ax.weights.data();
  std::size_t x = 0;
  if constexpr (C >= 3) {
    for (; x + 4 <= count; x += 4) {
      const float* p0 = in + first[x] * C;
      const float* p1 = in + first[x + 1] * C;
      const float* p2 = in + first[x + 2] * C;
      const float* p3 = in + first[x + 3] * C;
      const float* w0 = weights + x * taps;
      const float* w1 = w0 + taps;
      const float* w2 = w1 + taps;
      const float* w3 = w2 + taps;
      v4 a0 = splat(0), a1 = splat(0), a2 = splat(0), a3 = splat(0);
      for (std::uint32_t k = 0; k < taps; ++k) {
        a0 += splat(w0[k]) * load4(p0 + k * C);
        a1 += splat(w1[k]) * load4(p1 + k * C);
        a2 += splat(w2[k]) * load4(p2 + k * C);
        a3 += splat(w3[k]) * load4(p3 + k * C);
      }
      for (std::size_t c = 0; c < C; ++c) {
        out[x * C + c] = a0[c];
        out[(x + 1) * C + c] = a1[c];
        out[(x + 2) * C + c] = a2[c];
        out[(x + 3) * C + c] = a3[c];
      }
    }
    for (; x < count; ++x) {
      const float* p = in + first[x] * C;
      const float* w = weights + x * taps;
      v4 a = splat(0);
      for (std::uint32_t k = 0; k < taps; ++k) a += splat(w[k]) * load4(p + k * C);
      for (std::size_t c = 0; c < C; ++c) out[x * C + c] = a[c];
    }
  } else {
    for (; x < count; ++x) {
      const float* p = in + first[x] * C;
      const float* w = weights + x * taps;
      float a[C] = {};
      for (std::uint32_t k = 0; k < taps; ++k)
        for (std::size_t c = 0; c < C; ++c) a[c] += w[k] * p[k * C + c];
      for (std::size_t c = 0; c < C; ++c) out[x * C + c] = a[c];
    }
  }
}

void horizontal(std::size_t channels, const float* in, const AxisWeights& ax, float* out,
                std::size_t count) {
  switch (channels) {
    case 1:
      return horizontal_row<1>(in, ax, out, count);
    case 2:
      return horizontal_row<2>(in, ax, out, count);
    case 3:
      return horizontal_row<3>(in, ax, out, count);
    default:
      return horizontal_row<4>(in, ax, out, count);
  }
}

// Source rows kept as floats while the outputs that need them are made. The
// rows an output reads only move forward, so `taps` slots suffice.
class RowRing {
 public:
  RowRing(std::uint32_t slots, std::size_t floats) : slots_(slots), stride_(floats + kRowPad) {
    data_.assign(slots_ * stride_, 0.0f);
  }
  float* slot(std::uint32_t row) { return data_.data() + (row % slots_) * stride_; }

 private:
  std::uint32_t slots_;
  std::size_t stride_;
  std::vector<float> data_;
};

bool inside(PixelRect r, std::uint64_t w, std::uint64_t h) {
  return std::uint64_t{r.x} + r.w <= w && std::uint64_t{r.y} + r.h <= h;
}

}  // namespace

AxisWeights lanczos3_weights(std::uint32_t source_size, std::uint32_t target_size,
                             std::uint32_t out_begin, std::uint32_t out_end) {
  AxisWeights ax;
  const std::uint32_t n = out_end > out_begin ? out_end - out_begin : 0;
  ax.first.resize(n);
  if (n == 0 || source_size == 0 || target_size == 0) return ax;

  if (source_size == target_size) {
    // Same size: each output is its own source pixel. The kernel would give
    // the same up to rounding, and floats must come back bit for bit.
    ax.taps = 1;
    ax.weights.assign(n, 1.0f);
    for (std::uint32_t i = 0; i < n; ++i) ax.first[i] = out_begin + i;
    return ax;
  }

  const double scale = static_cast<double>(source_size) / target_size;
  const double widen = std::max(scale, 1.0);
  const double support = 3.0 * widen;
  const std::int64_t last = static_cast<std::int64_t>(source_size) - 1;

  // Widest possible window, so one flat buffer holds every output's taps.
  const std::size_t span =
      std::min<std::size_t>(source_size, static_cast<std::size_t>(std::ceil(2.0 * support)) + 2);
  std::vector<double> raw(static_cast<std::size_t>(n) * span, 0.0);
  std::vector<std::uint32_t> counts(n);
  std::uint32_t taps = 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double center = (static_cast<double>(out_begin + i) + 0.5) * scale;
    const auto lo =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(center - support - 0.5)));
    const auto hi =
        std::min<std::int64_t>(last, static_cast<std::int64_t>(std::ceil(center + support - 0.5)));
    double* w = raw.data() + static_cast<std::size_t>(i) * span;
    std::size_t count = 0;
    std::int64_t start = lo;
    double sum = 0;
    for (std::int64_t j = lo; j <= hi && count < span; ++j) {
      const double v = lanczos3((static_cast<double>(j) + 0.5 - center) / widen);
      if (count == 0 && v == 0.0) {
        start = j + 1;
        continue;
      }
      w[count++] = v;
      sum += v;
    }
    while (count > 0 && w[count - 1] == 0.0) --count;
    if (count == 0 || !(sum > 1e-9)) {
      // Cannot happen for a sane kernel, but never divide by nothing.
      start = std::clamp<std::int64_t>(static_cast<std::int64_t>(center), 0, last);
      w[0] = 1.0;
      count = 1;
      sum = 1.0;
    }
    for (std::size_t k = 0; k < count; ++k) w[k] /= sum;
    ax.first[i] = static_cast<std::uint32_t>(start);
    counts[i] = static_cast<std::uint32_t>(count);
    taps = std::max(taps, counts[i]);
  }

  // Same tap count for every output: slide windows that would run past the
  // end back, and pad with zero weights.
  ax.taps = taps;
  ax.weights.assign(static_cast<std::size_t>(n) * taps, 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t start = std::min(ax.first[i], source_size - taps);
    const std::uint32_t offset = ax.first[i] - start;
    for (std::uint32_t k = 0; k < counts[i]; ++k)
      ax.weights[static_cast<std::size_t>(i) * taps + offset + k] =
          static_cast<float>(raw[static_cast<std::size_t>(i) * span + k]);
    ax.first[i] = start;
  }
  return ax;
}

bool resample_rows(const Picture& source, PixelRect area, std::uint32_t target_w,
                   std::uint32_t target_h, PixelRect window, const RowSink& sink) {
  if (source.channels < 1 || source.channels > 4 ||
      source.data.size() < source.row_bytes() * source.height)
    return false;
  if (area.w == 0 || area.h == 0 || target_w == 0 || target_h == 0 || window.w == 0 ||
      window.h == 0 || !inside(area, source.width, source.height) ||
      !inside(window, target_w, target_h))
    return false;
  if (area.w == target_w && area.h == target_h) {
    // Same size: the rows are the source's own, handed over where they lie.
    for (std::uint32_t y = 0; y < window.h; ++y)
      sink(y, source.data.data() + (area.y + window.y + y) * source.row_bytes() +
                  (area.x + window.x) * source.pixel_bytes());
    return true;
  }

  const std::size_t ch = source.channels;
  AxisWeights wx = lanczos3_weights(area.w, target_w, window.x, window.x + window.w);
  AxisWeights wy = lanczos3_weights(area.h, target_h, window.y, window.y + window.h);

  // Only the source columns and rows some output reads are touched; indexes
  // become relative to them.
  const std::uint32_t col0 = wx.first.front();
  const std::uint32_t cols = wx.first.back() + wx.taps - col0;
  const std::uint32_t row0 = wy.first.front();
  const std::uint32_t rows = wy.first.back() + wy.taps - row0;
  for (auto& f : wx.first) f -= col0;
  for (auto& f : wy.first) f -= row0;

  // Rough vector operations of each order: the vertical pass runs four floats
  // at a time along a row, the horizontal one a pixel per step (three- and
  // four-channel) or a sample per step (grey).
  const double per_tap = ch >= 3 ? 1.0 : static_cast<double>(ch);
  const double v_cost = static_cast<double>(ch) / 4.0;
  const double vertical_first = static_cast<double>(window.h) * cols * wy.taps * v_cost +
                                static_cast<double>(window.h) * window.w * wx.taps * per_tap;
  const double horizontal_first = static_cast<double>(rows) * window.w * wx.taps * per_tap +
                                  static_cast<double>(window.h) * window.w * wy.taps * v_cost;

  std::vector<std::uint8_t> out_row(static_cast<std::size_t>(window.w) * source.pixel_bytes());

  const std::size_t out_floats = static_cast<std::size_t>(window.w) * ch;
  const std::size_t src_floats = static_cast<std::size_t>(cols) * ch;
  std::vector<float> line(std::max(out_floats, src_floats) + kRowPad, 0.0f);
  std::vector<float> result(out_floats + kRowPad, 0.0f);
  std::vector<float> scratch;
  std::vector<const float*> tap_rows(wy.taps);

  const bool by_columns_first = vertical_first <= horizontal_first;
  const bool wide = detail::wide_kernels();
  const auto vrow = wide ? detail::vertical_row_wide : detail::vertical_row;
  const auto vrow_u8 = wide ? detail::vertical_row_u8_wide : detail::vertical_row_u8;
  // Opaque 8-bit rows need no premultiplying, so the vertical pass can read
  // them where they lie instead of through a float copy.
  const bool direct = by_columns_first && source.sample == SampleType::U8 && !has_alpha(source);
  std::vector<const std::uint8_t*> byte_rows(direct ? wy.taps : 0);
  // 8-bit rows with alpha go through an exact 16-bit premultiplied copy; the
  // weights absorb its extra factor of 255.
  const bool packed = by_columns_first && source.sample == SampleType::U8 && has_alpha(source);
  std::vector<std::uint16_t> packed_ring(packed ? (src_floats + kRowPad) * wy.taps : 0);
  std::vector<const std::uint16_t*> packed_rows(packed ? wy.taps : 0);
  std::vector<float> packed_w(packed ? wy.taps : 0);
  const auto vrow_u16 = wide ? detail::vertical_row_u16_wide : detail::vertical_row_u16;
  RowRing ring(direct || packed ? 0 : wy.taps, by_columns_first ? src_floats : out_floats);
  std::uint32_t next = 0;  // next source row (relative to row0) not yet in the ring
  for (std::uint32_t y = 0; y < window.h; ++y) {
    const std::uint32_t start = wy.first[y];
    const float* w = wy.weights.data() + static_cast<std::size_t>(y) * wy.taps;
    if (direct) {
      for (std::uint32_t k = 0; k < wy.taps; ++k)
        byte_rows[k] = source.data.data() + (area.y + row0 + start + k) * source.row_bytes() +
                       (area.x + col0) * source.pixel_bytes();
      vrow_u8(byte_rows.data(), w, wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
      store_row(result.data(), window.w, source, out_row.data(), scratch);
      sink(y, out_row.data());
      continue;
    }
    next = std::max(next, start);
    if (packed) {
      const std::size_t stride = src_floats + kRowPad;
      for (; next < start + wy.taps; ++next)
        load_row_premultiplied16(source, area.y + row0 + next, area.x + col0, cols,
                                 packed_ring.data() + (next % wy.taps) * stride);
      for (std::uint32_t k = 0; k < wy.taps; ++k) {
        packed_rows[k] = packed_ring.data() + ((start + k) % wy.taps) * stride;
        packed_w[k] = w[k] / 255.0f;
      }
      vrow_u16(packed_rows.data(), packed_w.data(), wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
      store_row(result.data(), window.w, source, out_row.data(), scratch);
      sink(y, out_row.data());
      continue;
    }
    for (; next < start + wy.taps; ++next) {
      float* slot = ring.slot(next);
      const std::uint32_t src_row = area.y + row0 + next;
      if (by_columns_first) {
        load_row(source, src_row, area.x + col0, cols, slot);
      } else {
        load_row(source, src_row, area.x + col0, cols, line.data());
        horizontal(ch, line.data(), wx, slot, window.w);
      }
    }
    for (std::uint32_t k = 0; k < wy.taps; ++k) tap_rows[k] = ring.slot(start + k);
    if (by_columns_first) {
      vrow(tap_rows.data(), w, wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
    } else {
      vrow(tap_rows.data(), w, wy.taps, result.data(), out_floats);
    }
    store_row(result.data(), window.w, source, out_row.data(), scratch);
    sink(y, out_row.data());
  }
  return true;
}

Picture resample(const Picture& source, PixelRect area, std::uint32_t target_w,
                 std::uint32_t target_h, PixelRect window) {
  Picture out{window.w, window.h, source.channels, source.sample, {}};
  const bool done =
      resample_rows(source, area, target_w, target_h, window, [&](std::uint32_t y, auto* row) {
        if (out.data.empty()) out.data.resize(out.row_bytes() * out.height);
        std::memcpy(out.data.data() + y * out.row_bytes(), row, out.row_bytes());
      });
  if (!done) return Picture{0, 0, source.channels, source.sample, {}};
  return out;
}

Picture resample(const Picture& source, std::uint32_t target_w, std::uint32_t target_h) {
  return resample(source, PixelRect{0, 0, source.width, source.height}, target_w, target_h,
                  PixelRect{0, 0, target_w, target_h});
}

}  // namespace quillo::imaging
