#include "animation/palette/dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "animation/palette/colors.h"
#include "animation/palette/nearest_color.h"

namespace quillo::animation::palette {

namespace {

constexpr unsigned kCacheSlotsLog = 18;

// Median over the entries of the distance to the closest other entry, in
// 8-bit levels of the channel that differs most.
float typical_spacing(const std::vector<std::array<std::uint8_t, 3>>& palette) {
  if (palette.size() < 2) return 0;
  std::vector<int> spacing(palette.size(), 255);
  for (std::size_t i = 0; i < palette.size(); ++i)
    for (std::size_t j = i + 1; j < palette.size(); ++j) {
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int{palette[i][c]} - int{palette[j][c]}));
      spacing[i] = std::min(spacing[i], d);
      spacing[j] = std::min(spacing[j], d);
    }
  const auto mid = spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2);
  std::nth_element(spacing.begin(), mid, spacing.end());
  return static_cast<float>(*mid);
}

float clamp255(float v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

void map_dithered(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 3>>& palette,
                  const QuantizeOptions& options, const detail::SearchTuning& tuning,
                  std::vector<std::uint8_t>& out) {
  std::vector<Oklab> lab(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i)
    lab[i] = weighted(oklab_from_srgb8(palette[i][0], palette[i][1], palette[i][2]),
                      options.lightness_weight);
  const NearestColor tree(lab);
  // Neighbouring pixels mostly map to the same or a close entry, so the last
  // answer is a tight first bound for the tree.
  std::uint32_t last = 0;
  auto search = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) -> std::uint32_t {
    const Oklab q = weighted(oklab_from_srgb8(r, g, b), options.lightness_weight);
    last = tuning.naive_search ? nearest_linear(lab, q) : tree.nearest(q, last);
    return last;
  };

  // Direct-mapped cache keyed by the target colour cut to `bits` per
  // channel; 8 bits keeps the mapping exact (coarser keys are faster but cost
  // photos about 0.3 dB). Flat and slowly varying areas hit it most.
  // A slot packs the 24-bit key above the 8-bit palette index, so the table
  // is 1 MiB and stays in the processor's cache far better than key and
  // index side by side. Every slot starts as key 0 with key 0's own answer:
  // only key 0's slot is ever asked about key 0, and there it is right.
  const std::uint32_t bits = std::min<std::uint32_t>(tuning.cache_bits, 8);
  const std::uint32_t drop = 8 - bits;
  const std::uint32_t half = drop > 0 ? (1u << (drop - 1)) : 0;
  std::vector<std::uint32_t> cache;
  if (bits > 0) {
    const auto h = static_cast<std::uint8_t>(half);
    cache.assign(std::size_t{1} << kCacheSlotsLog, search(h, h, h));
  }

  const std::size_t row = (static_cast<std::size_t>(width) + 2) * 3;
  std::vector<float> err_cur(row, 0), err_next(row, 0);
  const float k = options.dither;
  // A pixel inherits at most this much error per channel, so that a colour
  // the palette lacks does not drag a growing error across a whole area. The
  // bound never falls below the palette's typical spacing: a coarse palette
  // needs large errors to dither at all.
  const float limit =
      options.error_limit > 0 ? std::max(options.error_limit, typical_spacing(palette)) : 255.0f;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * width;
    std::fill(err_next.begin(), err_next.end(), 0.0f);
    for (std::uint32_t x = 0; x < width; ++x) {
      float* e = &err_cur[(x + 1) * 3];
      const float tr = clamp255(src[x * 3] + std::clamp(e[0], -limit, limit));
      const float tg = clamp255(src[x * 3 + 1] + std::clamp(e[1], -limit, limit));
      const float tb = clamp255(src[x * 3 + 2] + std::clamp(e[2], -limit, limit));
      const auto r = static_cast<std::uint32_t>(tr + 0.5f);
      const auto g = static_cast<std::uint32_t>(tg + 0.5f);
      const auto b = static_cast<std::uint32_t>(tb + 0.5f);
      std::uint16_t idx;
      if (bits > 0) {
        const std::uint32_t cr = r >> drop, cg = g >> drop, cb = b >> drop;
        const std::uint32_t key = (cr << 16) | (cg << 8) | cb;
        std::uint32_t& slot = cache[(key * 0x9E3779B1u) >> (32 - kCacheSlotsLog)];
        if ((slot >> 8) != key) {
          // Searched from the cell's centre, so the entry does not depend on
          // which pixel happened to fill it first.
          slot = (key << 8) | search(static_cast<std::uint8_t>((cr << drop) | half),
                                     static_cast<std::uint8_t>((cg << drop) | half),
                                     static_cast<std::uint8_t>((cb << drop) | half));
        }
        idx = static_cast<std::uint16_t>(slot & 0xFF);
      } else {
        idx = search(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b));
      }
      dst[x] = static_cast<std::uint8_t>(idx);
      const auto& p = palette[idx];
      const float er = (tr - p[0]) * k;
      const float eg = (tg - p[1]) * k;
      const float eb = (tb - p[2]) * k;
      float* right = e + 3;
      float* below_left = &err_next[x * 3];
      const float ev[3] = {er, eg, eb};
      // Shares are handed on in whole 8-bit levels, cut toward zero, as in
      // integer error diffusion: a written pixel cannot show a fraction of a
      // level, and passing fractions on only adds grain to smooth areas
      // (about 1 dB on photos).
      for (int c = 0; c < 3; ++c) {
        right[c] += std::trunc(ev[c] * (7.0f / 16.0f));
        below_left[c] += std::trunc(ev[c] * (3.0f / 16.0f));
        below_left[c + 3] += std::trunc(ev[c] * (5.0f / 16.0f));
        below_left[c + 6] += std::trunc(ev[c] * (1.0f / 16.0f));
      }
    }
    std::swap(err_cur, err_next);
  }
}

}  // namespace quillo::animation::palette
