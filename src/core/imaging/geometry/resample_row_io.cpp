#include "imaging/geometry/resample_row_io.h"

#include <algorithm>
#include <cstring>

#include "imaging/geometry/resample_lanes.h"

namespace quillo::imaging::detail {

namespace {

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

}  // namespace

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

void load_row_premultiplied16(const Picture& src, std::uint32_t row, std::uint32_t col,
                              std::uint32_t count, std::uint16_t* out) {
  const std::uint8_t* px = src.data.data() + row * src.row_bytes() + col * src.pixel_bytes();
  if (src.channels == 2) return premultiply16<2>(px, count, out);
  premultiply16<4>(px, count, out);
}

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

}  // namespace quillo::imaging::detail
