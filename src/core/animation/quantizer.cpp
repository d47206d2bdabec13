#include "animation/quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace quillo::animation {
namespace {

constexpr const char* kSizeMismatch = "픽셀 데이터의 크기가 가로 × 세로 × 3 과 다릅니다";
constexpr const char* kNoMemory = "메모리가 부족합니다";
constexpr const char* kBadColorCount = "색 수는 1 에서 256 사이여야 합니다";

constexpr std::uint32_t kBatchSize = 4096;

__extension__ typedef unsigned __int128 Wide;
constexpr std::uint32_t kLeafSize = 6;
constexpr unsigned kCacheSlotsLog = 18;

// splitmix64: a fixed generator, so the samples (and the palette) are the same
// on every platform and standard library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound) without modulo bias worth speaking of.
  std::uint64_t below(std::uint64_t bound) {
    return static_cast<std::uint64_t>((static_cast<Wide>(next()) * bound) >> 64);
  }

 private:
  std::uint64_t state_;
};

// Distinct colours of a frame with their pixel counts, in order of first
// appearance. Open addressing on the packed 24-bit colour.
struct Histogram {
  std::vector<std::uint32_t> colors;  // 0xRRGGBB
  std::vector<std::uint32_t> counts;
  std::vector<std::uint32_t> slots;  // index + 1 into colors, 0 empty
  std::uint32_t mask = 0;

  static std::uint32_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 7; }

  void reserve_slots(std::size_t n) {
    std::size_t cap = 1024;
    while (cap < n * 2) cap <<= 1;
    slots.assign(cap, 0);
    mask = static_cast<std::uint32_t>(cap - 1);
    for (std::uint32_t i = 0; i < colors.size(); ++i) {
      std::uint32_t s = hash(colors[i]) & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = i + 1;
    }
  }

  std::uint32_t add(std::uint32_t key) {
    std::uint32_t s = hash(key) & mask;
    while (true) {
      const std::uint32_t v = slots[s];
      if (v == 0) break;
      if (colors[v - 1] == key) {
        ++counts[v - 1];
        return v - 1;
      }
      s = (s + 1) & mask;
    }
    colors.push_back(key);
    counts.push_back(1);
    slots[s] = static_cast<std::uint32_t>(colors.size());
    if (colors.size() * 2 > slots.size()) reserve_slots(slots.size());
    return static_cast<std::uint32_t>(colors.size() - 1);
  }

  std::uint32_t find(std::uint32_t key) const {
    std::uint32_t s = hash(key) & mask;
    while (colors[slots[s] - 1] != key) s = (s + 1) & mask;
    return slots[s] - 1;
  }
};

std::uint32_t pack(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// An sRGB colour, 0-255 a channel, unrounded.
using Rgb = std::array<float, 3>;

Rgb rgb_of_packed(std::uint32_t c) {
  return {static_cast<float>(c >> 16), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>(c & 0xFF)};
}

// Oklab with lightness scaled by `weight`: the coordinates every comparison
// uses. Lightness steps count a little less than hue and chroma steps here;
// at full weight, palettes crowd the lightness axis and leave colourful
// areas coarse.
Oklab weighted(const Oklab& c, float weight) { return {c.L * weight, c.a, c.b}; }

Oklab weighted_oklab(const Rgb& c, float weight) {
  auto linear = [](float v) {
    const float s = std::clamp(v, 0.0f, 255.0f) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
  };
  return weighted(oklab_from_linear(linear(c[0]), linear(c[1]), linear(c[2])), weight);
}

std::array<std::uint8_t, 3> rgb8(const Rgb& c) {
  auto level = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  return {level(c[0]), level(c[1]), level(c[2])};
}

// Wu's colour cube: cumulative moments over a cells^3 grid laid on the
// frame's own Oklab range, then repeated cuts of the box with the largest
// variance along the plane that best separates its two halves. Variance and
// means are taken of the sRGB values, the terms the written frame is judged
// in; the grid, and so which colours share a cell, follows Oklab.
class WuCube {
 public:
  WuCube(std::span<const Oklab> colors, std::span<const Rgb> values,
         std::span<const std::uint32_t> counts, std::uint32_t cells)
      : n_(cells), side_(cells + 1) {
    const std::size_t size = static_cast<std::size_t>(side_) * side_ * side_;
    w_.assign(size, 0);
    m_[0].assign(size, 0);
    m_[1].assign(size, 0);
    m_[2].assign(size, 0);
    q_.assign(size, 0);
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::lowest()};
    for (const Oklab& c : colors) {
      const std::array<float, 3> v{c.L, c.a, c.b};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
    std::array<float, 3> scale{};
    for (int k = 0; k < 3; ++k)
      scale[k] = hi[k] > lo[k] ? static_cast<float>(n_) / (hi[k] - lo[k]) : 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const Oklab& c = colors[i];
      const std::array<float, 3> v{c.L, c.a, c.b};
      std::array<std::uint32_t, 3> cell{};
      for (int k = 0; k < 3; ++k) {
        const auto t = static_cast<std::uint32_t>((v[k] - lo[k]) * scale[k]);
        cell[k] = 1 + std::min(t, n_ - 1);
      }
      const std::size_t at = index(cell[0], cell[1], cell[2]);
      const double wgt = counts[i];
      const Rgb& s = values[i];
      w_[at] += wgt;
      m_[0][at] += wgt * s[0];
      m_[1][at] += wgt * s[1];
      m_[2][at] += wgt * s[2];
      q_[at] += wgt * (static_cast<double>(s[0]) * s[0] + static_cast<double>(s[1]) * s[1] +
                       static_cast<double>(s[2]) * s[2]);
    }
    accumulate();
  }

  // Box means, at most max_boxes of them.
  std::vector<Rgb> palette(std::uint32_t max_boxes) const {
    std::vector<Box> boxes(max_boxes);
    std::vector<double> variance(max_boxes, 0);
    boxes[0] = {{0, 0, 0}, {n_, n_, n_}};
    std::uint32_t count = 1;
    std::uint32_t next = 0;
    while (count < max_boxes) {
      if (cut(boxes[next], boxes[count])) {
        variance[next] = cells(boxes[next]) > 1 ? spread(boxes[next]) : 0;
        variance[count] = cells(boxes[count]) > 1 ? spread(boxes[count]) : 0;
        ++count;
      } else {
        variance[next] = 0;
      }
      next = 0;
      double best = variance[0];
      for (std::uint32_t i = 1; i < count; ++i) {
        if (variance[i] > best) {
          best = variance[i];
          next = i;
        }
      }
      if (best <= 0) break;
    }
    std::vector<Rgb> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const double wgt = volume(boxes[i], w_);
      if (wgt <= 0) continue;
      out.push_back({static_cast<float>(volume(boxes[i], m_[0]) / wgt),
                     static_cast<float>(volume(boxes[i], m_[1]) / wgt),
                     static_cast<float>(volume(boxes[i], m_[2]) / wgt)});
    }
    return out;
  }

 private:
  // Lower bounds exclusive, upper bounds inclusive, in cell units.
  struct Box {
    std::array<std::uint32_t, 3> lo, hi;
  };

  std::size_t index(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return (static_cast<std::size_t>(x) * side_ + y) * side_ + z;
  }

  void accumulate() {
    auto sum_axis = [&](std::vector<double>& m) {
      for (std::uint32_t x = 1; x <= n_; ++x)
        for (std::uint32_t y = 1; y <= n_; ++y)
          for (std::uint32_t z = 1; z <= n_; ++z)
            m[index(x, y, z)] += m[index(x, y, z - 1)] + m[index(x, y - 1, z)] -
                                 m[index(x, y - 1, z - 1)] + m[index(x - 1, y, z)] -
                                 m[index(x - 1, y, z - 1)] - m[index(x - 1, y - 1, z)] +
                                 m[index(x - 1, y - 1, z - 1)];
    };
    sum_axis(w_);
    sum_axis(m_[0]);
    sum_axis(m_[1]);
    sum_axis(m_[2]);
    sum_axis(q_);
  }

  double volume(const Box& b, const std::vector<double>& m) const {
    return m[index(b.hi[0], b.hi[1], b.hi[2])] - m[index(b.hi[0], b.hi[1], b.lo[2])] -
           m[index(b.hi[0], b.lo[1], b.hi[2])] + m[index(b.hi[0], b.lo[1], b.lo[2])] -
           m[index(b.lo[0], b.hi[1], b.hi[2])] + m[index(b.lo[0], b.hi[1], b.lo[2])] +
           m[index(b.lo[0], b.lo[1], b.hi[2])] - m[index(b.lo[0], b.lo[1], b.lo[2])];
  }

  // Sum of m over the part of box b with axis coordinate at most pos.
  double below(const Box& b, int axis, std::uint32_t pos, const std::vector<double>& m) const {
    Box part = b;
    part.hi[axis] = pos;
    return volume(part, m);
  }

  static std::uint32_t cells(const Box& b) {
    return (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]) * (b.hi[2] - b.lo[2]);
  }

  // Weighted sum of squared distances to the box mean.
  double spread(const Box& b) const {
    const double wgt = volume(b, w_);
    if (wgt <= 0) return 0;
    const double l = volume(b, m_[0]);
    const double a = volume(b, m_[1]);
    const double c = volume(b, m_[2]);
    return volume(b, q_) - (l * l + a * a + c * c) / wgt;
  }

  // Best cut plane along one axis: the one maximising the summed squared
  // means of both halves (equivalently, the least remaining variance).
  double best_cut(const Box& b, int axis, const std::array<double, 4>& whole,
                  std::uint32_t& cut_at) const {
    double best = 0;
    cut_at = 0;
    bool found = false;
    for (std::uint32_t pos = b.lo[axis] + 1; pos < b.hi[axis]; ++pos) {
      const double hw = below(b, axis, pos, w_);
      if (hw <= 0) continue;
      const double ow = whole[3] - hw;
      if (ow <= 0) continue;
      const double h0 = below(b, axis, pos, m_[0]);
      const double h1 = below(b, axis, pos, m_[1]);
      const double h2 = below(b, axis, pos, m_[2]);
      const double o0 = whole[0] - h0;
      const double o1 = whole[1] - h1;
      const double o2 = whole[2] - h2;
      const double score = (h0 * h0 + h1 * h1 + h2 * h2) / hw + (o0 * o0 + o1 * o1 + o2 * o2) / ow;
      if (!found || score > best) {
        best = score;
        cut_at = pos;
        found = true;
      }
    }
    return found ? best : -1;
  }

  bool cut(Box& first, Box& second) const {
    const std::array<double, 4> whole{volume(first, m_[0]), volume(first, m_[1]),
                                      volume(first, m_[2]), volume(first, w_)};
    int axis = -1;
    double best = -1;
    std::uint32_t at = 0;
    for (int k = 0; k < 3; ++k) {
      std::uint32_t pos = 0;
      const double score = best_cut(first, k, whole, pos);
      if (score > best) {
        best = score;
        axis = k;
        at = pos;
      }
    }
    if (axis < 0) return false;
    second = first;
    first.hi[axis] = at;
    second.lo[axis] = at;
    return true;
  }

  std::uint32_t n_;
  std::uint32_t side_;
  std::vector<double> w_;
  std::array<std::vector<double>, 3> m_;
  std::vector<double> q_;
};

std::vector<Oklab> weighted_oklab(const std::vector<Rgb>& centres, float weight) {
  std::vector<Oklab> out(centres.size());
  for (std::size_t i = 0; i < centres.size(); ++i) out[i] = weighted_oklab(centres[i], weight);
  return out;
}

// Mini-batch k-means (per-centre learning rate 1 / samples seen), samples drawn
// with probability proportional to each colour's pixel count. Samples go to
// the nearest centre in Oklab; centres move in sRGB, where the mean of a
// cluster is the one colour closest to all its members channel by channel.
void refine_kmeans(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                   std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                   std::uint32_t passes, float weight) {
  const std::uint64_t samples = colors.size() / 2;
  if (samples == 0 || passes == 0 || centres.empty()) return;
  std::vector<std::uint64_t> cumulative(counts.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) cumulative[i] = total += counts[i];

  // Where each of `total` equal slices of [0, total) starts in `cumulative`,
  // so a draw searches only the few colours of its slice instead of
  // bisecting them all (the same colour either way).
  const std::uint64_t slices = counts.size();
  const std::uint64_t slice = (total + slices - 1) / slices;
  std::vector<std::uint32_t> guide(slices + 1);
  for (std::uint64_t k = 0; k <= slices; ++k)
    guide[k] = static_cast<std::uint32_t>(
        std::upper_bound(cumulative.begin(), cumulative.end(), std::min(k * slice, total)) -
        cumulative.begin());
  auto draw = [&](std::uint64_t r) {
    const std::uint64_t k = r / slice;
    const auto first = cumulative.begin() + guide[k];
    const auto last = cumulative.begin() + std::min<std::uint64_t>(guide[k + 1] + 1, counts.size());
    return static_cast<std::uint32_t>(std::upper_bound(first, last, r) - cumulative.begin());
  };

  SplitMix64 rng(0);
  std::vector<double> seen(centres.size(), 0);
  std::vector<std::uint32_t> batch(kBatchSize);
  std::vector<std::uint32_t> nearest(kBatchSize);
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (std::uint64_t done = 0; done < samples;) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kBatchSize, samples - done));
      for (std::uint32_t i = 0; i < n; ++i) {
        batch[i] = draw(rng.below(total));
      }
      const NearestColor tree(weighted_oklab(centres, weight));
      for (std::uint32_t i = 0; i < n; ++i) nearest[i] = tree.nearest(colors[batch[i]]);
      for (std::uint32_t i = 0; i < n; ++i) {
        Rgb& c = centres[nearest[i]];
        const Rgb& x = values[batch[i]];
        const float eta = static_cast<float>(1.0 / (seen[nearest[i]] += 1));
        for (int k = 0; k < 3; ++k) c[k] += eta * (x[k] - c[k]);
      }
      done += n;
    }
  }
}

// Lloyd rounds over every distinct colour: the samples of k-means leave
// rare colours to chance, and these rounds settle each centre on all of the
// colours it ends up serving.
void refine_full(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                 std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                 std::uint32_t rounds, float weight) {
  std::vector<std::uint32_t> owner(colors.size(), 0);
  std::vector<std::array<double, 4>> sums(centres.size());
  for (std::uint32_t round = 0; round < rounds; ++round) {
    const NearestColor tree(weighted_oklab(centres, weight));
    std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
    for (std::size_t i = 0; i < colors.size(); ++i) {
      // Last round's owner is usually still the answer and bounds the search.
      const std::uint32_t o = owner[i] = tree.nearest(colors[i], owner[i]);
      const double wgt = counts[i];
      for (int k = 0; k < 3; ++k) sums[o][k] += wgt * values[i][k];
      sums[o][3] += wgt;
    }
    for (std::size_t c = 0; c < centres.size(); ++c)
      if (sums[c][3] > 0)
        for (int k = 0; k < 3; ++k) centres[c][k] = static_cast<float>(sums[c][k] / sums[c][3]);
  }
}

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

// Floyd–Steinberg in sRGB (the space the picture is judged in), with the
// nearest colour chosen in Oklab through the k-d tree, behind a cache of
// recent target colours.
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

}  // namespace

NearestColor::NearestColor(std::span<const Oklab> palette)
    : palette_(palette.begin(), palette.end()) {
  points_.reserve(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i)
    points_.push_back({{palette[i].L, palette[i].a, palette[i].b}, static_cast<std::uint32_t>(i)});
  nodes_.reserve(palette.size() / 2 + 4);
  if (!points_.empty()) build(0, static_cast<std::uint32_t>(points_.size()));

  const std::size_t n = palette_.size();
  sure_.assign(n, std::numeric_limits<float>::infinity());
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const float d = oklab_distance2(palette_[i], palette_[j]);
      sure_[i] = std::min(sure_[i], d);
      sure_[j] = std::min(sure_[j], d);
    }
  // (gap / 2)^2, and 0.1 % less.
  for (float& r : sure_) r *= 0.25f * 0.999f;
}

std::int32_t NearestColor::build(std::uint32_t begin, std::uint32_t end) {
  const auto id = static_cast<std::int32_t>(nodes_.size());
  nodes_.push_back({begin, end});
  if (end - begin <= kLeafSize) return id;
  std::array<float, 3> lo = points_[begin].c, hi = points_[begin].c;
  for (std::uint32_t i = begin + 1; i < end; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], points_[i].c[k]);
      hi[k] = std::max(hi[k], points_[i].c[k]);
    }
  std::uint8_t axis = 0;
  for (std::uint8_t k = 1; k < 3; ++k)
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  const std::uint32_t mid = begin + (end - begin) / 2;
  std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                   [axis](const Point& x, const Point& y) {
                     return x.c[axis] < y.c[axis] || (x.c[axis] == y.c[axis] && x.index < y.index);
                   });
  const float split = points_[mid].c[axis];
  const std::int32_t left = build(begin, mid);
  const std::int32_t right = build(mid, end);
  nodes_[id].axis = axis;
  nodes_[id].split = split;
  nodes_[id].left = left;
  nodes_[id].right = right;
  return id;
}

void NearestColor::search(std::int32_t id, const std::array<float, 3>& q, float& best_d,
                          std::uint32_t& best_i) const {
  const Node& node = nodes_[id];
  if (node.left < 0) {
    for (std::uint32_t i = node.begin; i < node.end; ++i) {
      const Point& p = points_[i];
      const float d0 = q[0] - p.c[0], d1 = q[1] - p.c[1], d2 = q[2] - p.c[2];
      const float d = d0 * d0 + d1 * d1 + d2 * d2;
      if (d < best_d || (d == best_d && p.index < best_i)) {
        best_d = d;
        best_i = p.index;
      }
    }
    return;
  }
  const float diff = q[node.axis] - node.split;
  const std::int32_t near = diff < 0 ? node.left : node.right;
  const std::int32_t far = diff < 0 ? node.right : node.left;
  search(near, q, best_d, best_i);
  // <= keeps equally distant entries in play so the lowest index wins ties.
  if (diff * diff <= best_d) search(far, q, best_d, best_i);
}

std::uint32_t NearestColor::nearest(const Oklab& query) const {
  float best_d = std::numeric_limits<float>::infinity();
  std::uint32_t best_i = 0;
  if (!nodes_.empty()) search(0, {query.L, query.a, query.b}, best_d, best_i);
  return best_i;
}

std::uint32_t NearestColor::nearest(const Oklab& query, std::uint32_t hint) const {
  if (hint >= palette_.size()) return nearest(query);
  float best_d = oklab_distance2(query, palette_[hint]);
  // Neighbouring pixels and last round's owners are mostly well inside
  // their entry's reach, and then the tree has nothing to add.
  if (best_d < sure_[hint]) return hint;
  std::uint32_t best_i = hint;
  search(0, {query.L, query.a, query.b}, best_d, best_i);
  return best_i;
}

std::uint32_t nearest_linear(std::span<const Oklab> palette, const Oklab& query) {
  float best_d = std::numeric_limits<float>::infinity();
  std::uint32_t best_i = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const float d0 = query.L - palette[i].L, d1 = query.a - palette[i].a,
                d2 = query.b - palette[i].b;
    const float d = d0 * d0 + d1 * d1 + d2 * d2;
    if (d < best_d) {
      best_d = d;
      best_i = static_cast<std::uint32_t>(i);
    }
  }
  return best_i;
}

std::expected<QuantizedFrame, std::string> quantize_rgb(std::span<const std::uint8_t> rgb,
                                                        std::uint32_t width, std::uint32_t height,
                                                        const QuantizeOptions& options) {
  return detail::quantize_rgb(rgb, width, height, options, {});
}

std::expected<QuantizedFrame, std::string> detail::quantize_rgb(std::span<const std::uint8_t> rgb,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                const QuantizeOptions& options,
                                                                const SearchTuning& tuning) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (rgb.size() != pixels * 3) return std::unexpected(std::string(kSizeMismatch));
  if (options.max_colors < 1 || options.max_colors > 256)
    return std::unexpected(std::string(kBadColorCount));
  try {
    QuantizedFrame out;
    out.indices.resize(pixels);
    if (pixels == 0) return out;

    Histogram hist;
    hist.reserve_slots(std::min<std::size_t>(pixels, 1u << 16));
    for (std::size_t i = 0; i < pixels; ++i) hist.add(pack(&rgb[i * 3]));

    auto unpack = [](std::uint32_t c) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c >> 16),
                                         static_cast<std::uint8_t>(c >> 8),
                                         static_cast<std::uint8_t>(c)};
    };
    if (hist.colors.size() <= options.max_colors) {
      for (std::uint32_t c : hist.colors) out.palette.push_back(unpack(c));
      for (std::size_t i = 0; i < pixels; ++i)
        out.indices[i] = static_cast<std::uint8_t>(hist.find(pack(&rgb[i * 3])));
      return out;
    }

    const float weight = options.lightness_weight;
    std::vector<Oklab> lab(hist.colors.size());
    std::vector<Rgb> values(hist.colors.size());
    for (std::size_t i = 0; i < lab.size(); ++i) {
      values[i] = rgb_of_packed(hist.colors[i]);
      const auto c = unpack(hist.colors[i]);
      lab[i] = weighted(oklab_from_srgb8(c[0], c[1], c[2]), weight);
    }
    hist.slots = {};

    const std::uint32_t cells = std::clamp<std::uint32_t>(options.wu_cells, 2, 128);
    std::vector<Rgb> centres = WuCube(lab, values, hist.counts, cells).palette(options.max_colors);
    refine_kmeans(centres, lab, values, hist.counts, options.kmeans_passes, weight);
    refine_full(centres, lab, values, hist.counts, options.final_rounds, weight);

    out.palette.reserve(centres.size());
    for (const Rgb& c : centres) out.palette.push_back(rgb8(c));
    map_dithered(rgb, width, height, out.palette, options, tuning, out.indices);
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kNoMemory));
  }
}

}  // namespace quillo::animation
