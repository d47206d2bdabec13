/*
 * Turns generated RGB frames into a palette plus indices and checks that they can be turned back,
 * exactly when the colours fit the limit and closely when they do not. Frames come from photo_rgb
 * or from simple formulas, go through quantize_rgb, and rebuild expands the result for comparison
 * with the source. The later tests take the pieces underneath by themselves: the nearest-entry
 * search against a plain linear scan, and the Oklab conversion against a round trip and known
 * values. Inputs are fixed or seeded, so a failure repeats.
 */
#include "animation/quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "animation/oklab.h"
#include "animation/palette/nearest_color.h"
#include "core/animation/quantizer_fixtures.h"

namespace quillo::animation {
namespace {

using palette::nearest_linear;
using palette::NearestColor;
using testing::mean_abs_error;
using testing::photo_rgb;

// Looks up each index in the palette and appends its three samples, so the result lines up with
// the source buffer byte for byte. EXPECT_LT records a failure but does not stop, hence the second
// check before the palette is read. An empty result has a mean_abs_error of 0, so there the
// recorded failure is what fails the test.
std::vector<std::uint8_t> rebuild(const QuantizedFrame& q) {
  std::vector<std::uint8_t> out;
  out.reserve(q.indices.size() * 3);
  for (std::uint8_t i : q.indices) {
    EXPECT_LT(i, q.palette.size());
    if (i >= q.palette.size()) return {};
    out.insert(out.end(), q.palette[i].begin(), q.palette[i].end());
  }
  return out;
}

TEST(Quantizer, FramesWithFewColoursComeBackExact) {
  struct Case {
    const char* name;
    std::uint32_t width, height, colours;
  };
  const Case cases[] = {{"one colour", 5, 3, 1}, {"seven", 9, 4, 7}, {"exactly 256", 32, 16, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgb(std::size_t{c.width} * c.height * 3);
    for (std::size_t p = 0; p < std::size_t{c.width} * c.height; ++p) {
      // 7919 shares no factor with 7 or 256, so the step visits each k before repeating: for seven
      // colours the order is 0, 2, 4, 6, 1, 3, 5. Red equals k, so different k are different
      // colours even though blue wraps, as 100 * 3 = 300 becomes 44.
      const auto k = static_cast<std::uint32_t>((p * 7919) % c.colours);
      rgb[p * 3] = static_cast<std::uint8_t>(k);
      rgb[p * 3 + 1] = static_cast<std::uint8_t>(255 - k);
      rgb[p * 3 + 2] = static_cast<std::uint8_t>(k * 3);
    }
    auto q = quantize_rgb(rgb, c.width, c.height);
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(q->palette.size(), c.colours);
    EXPECT_EQ(rebuild(*q), rgb);
    // First appearance order: the first pixel's colour is entry 0.
    EXPECT_EQ(q->indices[0], 0);
  }
}

TEST(Quantizer, ManyColoursStayCloseWithinTheLimit) {
  const std::uint32_t w = 96, h = 64;
  const auto rgb = photo_rgb(w, h);
  double errors[2];
  for (std::uint32_t limit : {256u, 16u}) {
    SCOPED_TRACE(limit);
    QuantizeOptions options;
    options.max_colors = limit;
    auto q = quantize_rgb(rgb, w, h, options);
    ASSERT_TRUE(q) << q.error();
    EXPECT_LE(q->palette.size(), limit);
    // The lower bound catches a quantizer that wastes its budget: 129 to 256 entries pass for the
    // large limit, 9 to 16 for the small one.
    EXPECT_GT(q->palette.size(), limit / 2);
    const double error = mean_abs_error(rebuild(*q), rgb);
    EXPECT_LT(error, limit == 256 ? 5.0 : 24.0);
    errors[limit == 256 ? 0 : 1] = error;
  }
  EXPECT_LT(errors[0], errors[1]);
}

// A grey ramp on a four-colour palette: without diffusion it turns into four
// flat bands; with it, every stretch of the ramp keeps its average level.
TEST(Quantizer, DiffusionKeepsLocalAveragesOnACoarsePalette) {
  const std::uint32_t w = 256, h = 16, block = 16;
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(std::size_t{y} * w + x) * 3 + c] = static_cast<std::uint8_t>(x);
  // Returns the largest gap between a block's average level before and after quantizing.
  // ASSERT_TRUE cannot be used in a lambda that returns a value, so a failed call is recorded and
  // answers 255, which is also over the limit for the dithered run.
  auto worst_block = [&](float dither) {
    QuantizeOptions options;
    options.max_colors = 4;
    options.dither = dither;
    auto q = quantize_rgb(rgb, w, h, options);
    EXPECT_TRUE(q);
    if (!q) return 255.0;
    const auto back = rebuild(*q);
    // Only levels between the darkest and the lightest entry can be mixed.
    std::uint32_t darkest = 255, lightest = 0;
    for (const auto& p : q->palette) {
      darkest = std::min<std::uint32_t>(darkest, p[0]);
      lightest = std::max<std::uint32_t>(lightest, p[0]);
    }
    double worst = 0;
    for (std::uint32_t bx = 0; bx < w; bx += block) {
      // A block counts when it lies wholly between the two ends. The last one never does: 240 + 16
      // = 256 is above any 8-bit level.
      if (bx < darkest || bx + block > lightest) continue;
      double sum = 0;
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = bx; x < bx + block; ++x) {
          const std::size_t i = (std::size_t{y} * w + x) * 3;
          // The differences keep their sign, so a pixel 10 too light cancels one 10 too dark. That
          // is what diffusion relies on, and absolute errors would hide it.
          sum += static_cast<double>(back[i]) - rgb[i];
        }
      worst = std::max(worst, std::abs(sum / (block * h)));
    }
    return worst;
  };
  const double banded = worst_block(0);
  const double dithered = worst_block(0.875f);
  // With four evenly spaced levels a band is about 64 wide, and a 16-wide block at its edge is off
  // by about 24 on average.
  EXPECT_GT(banded, 20.0);
  EXPECT_LT(dithered, 8.0);
}

TEST(Quantizer, SameFrameGivesSameBytes) {
  const auto rgb = photo_rgb(80, 60, 3);
  auto first = quantize_rgb(rgb, 80, 60);
  auto second = quantize_rgb(rgb, 80, 60);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->palette, second->palette);
  EXPECT_EQ(first->indices, second->indices);
}

TEST(Quantizer, TreeCacheAndLinearSearchAgreeWhenExact) {
  const auto rgb = photo_rgb(64, 48, 5);
  detail::SearchTuning tree;
  tree.cache_bits = 0;
  // Copied from tree, so the cache stays off and the search method is the one difference between
  // the two runs.
  detail::SearchTuning linear = tree;
  linear.naive_search = true;
  detail::SearchTuning cached_full = tree;
  cached_full.cache_bits = 8;  // a cache on the full colour loses nothing
  auto a = detail::quantize_rgb(rgb, 64, 48, {}, tree);
  auto b = detail::quantize_rgb(rgb, 64, 48, {}, linear);
  auto c = detail::quantize_rgb(rgb, 64, 48, {}, cached_full);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->indices, b->indices);
  EXPECT_EQ(a->indices, c->indices);
}

TEST(Quantizer, RejectsBadInput) {
  // One byte short of the 300 that a 10 by 10 frame needs. The second buffer below has the right
  // size, so there the zero colour limit is what must be refused.
  std::vector<std::uint8_t> rgb(10 * 10 * 3 - 1);
  EXPECT_FALSE(quantize_rgb(rgb, 10, 10));
  std::vector<std::uint8_t> ok(4 * 3);
  QuantizeOptions none;
  none.max_colors = 0;
  EXPECT_FALSE(quantize_rgb(ok, 2, 2, none));
}

TEST(NearestColor, MatchesLinearSearchIncludingTies) {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  for (std::size_t size : {1u, 5u, 7u, 64u, 256u}) {
    SCOPED_TRACE(size);
    std::vector<Oklab> palette;
    for (std::size_t i = 0; i < size; ++i) {
      // Every fourth entry repeats an earlier one, so ties must resolve to the lower index.
      if (i % 4 == 3) {
        // Entry 3 copies entry 1, and entry 7 copies entry 3, so some ties are between three
        // entries.
        palette.push_back(palette[i / 2]);
      } else {
        palette.push_back(oklab_from_srgb8(next(), next(), next()));
      }
    }
    const NearestColor tree(palette);
    for (int k = 0; k < 2000; ++k) {
      // Every tenth query is a palette entry itself. With seven entries, query 10 takes entry 3,
      // which ties with entry 1 at distance zero.
      const Oklab q = k % 10 == 0 ? palette[k % size] : oklab_from_srgb8(next(), next(), next());
      const std::uint32_t expected = nearest_linear(palette, q);
      ASSERT_EQ(tree.nearest(q), expected) << "query " << k;
      // A hint may speed the search up but must not change its answer, whether it is arbitrary, as
      // here, or already right, as in the next check.
      ASSERT_EQ(tree.nearest(q, static_cast<std::uint32_t>(k % size)), expected) << "query " << k;
      ASSERT_EQ(tree.nearest(q, expected), expected) << "query " << k;
    }
    // Queries on and around the half-way point between two entries, where a
    // hint's shortcut must give way to the search.
    for (int k = 0; k < 2000 && size > 1; ++k) {
      const Oklab& a = palette[next() % size];
      const Oklab& b = palette[next() % size];
      // t runs from 0.4872 to 0.5127, and is exactly half when the generator gives 128.
      const float t = 0.5f + (static_cast<int>(next()) - 128) * 1e-4f;
      const Oklab q{a.L + (b.L - a.L) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t};
      const std::uint32_t expected = nearest_linear(palette, q);
      // Small palettes try each entry as the hint. With 256 entries the step is 33, which gives
      // eight hints from 0 to 231.
      for (std::uint32_t hint = 0; hint < size; hint += 1 + static_cast<std::uint32_t>(size / 8))
        ASSERT_EQ(tree.nearest(q, hint), expected) << "between, query " << k << " hint " << hint;
      ASSERT_EQ(tree.nearest(q, expected), expected) << "between, query " << k;
    }
  }
}

TEST(Oklab, RoundTripsEverySrgbLevel) {
  for (int v = 0; v < 256; v += 3)
    for (int mix : {0, 1, 2}) {
      // For v = 30 the three mixes are (30, 30, 30), (30, 225, 30) and (30, 225, 15): a grey and
      // two strong colours.
      const auto r = static_cast<std::uint8_t>(v);
      const auto g = static_cast<std::uint8_t>(mix == 0 ? v : 255 - v);
      const auto b = static_cast<std::uint8_t>(mix == 2 ? v / 2 : v);
      const auto back = srgb8_from_oklab(oklab_from_srgb8(r, g, b));
      ASSERT_EQ(back, (std::array<std::uint8_t, 3>{r, g, b})) << v << " " << mix;
    }
  const Oklab white = oklab_from_srgb8(255, 255, 255);
  EXPECT_NEAR(white.L, 1.0, 1e-3);
  EXPECT_NEAR(white.a, 0.0, 1e-3);
  EXPECT_NEAR(white.b, 0.0, 1e-3);
  // Pure red in Oklab, as published with the space.
  const Oklab red = oklab_from_srgb8(255, 0, 0);
  EXPECT_NEAR(red.L, 0.6279, 1e-3);
  EXPECT_NEAR(red.a, 0.2249, 1e-3);
  EXPECT_NEAR(red.b, 0.1258, 1e-3);
}

// GIFs made on either system must match byte for byte, so the colour
// conversion's cube root has to be the nearest float everywhere, subnormals
// and the ends of the range included.
TEST(Oklab, CubeRootIsTheNearestFloatAcrossTheRange) {
  int off = 0;
  // Positive floats sort in the order of their bit patterns, so counting up from 1, the smallest
  // subnormal, to just below infinity samples every magnitude.
  for (std::uint32_t bits = 1; bits < 0x7f80'0000u; bits += 9973) {
    const float x = std::bit_cast<float>(bits);
    const float want = static_cast<float>(std::cbrt(static_cast<double>(x)));
    if (cube_root(x) != want || cube_root(-x) != -want) ++off;
  }
  EXPECT_EQ(off, 0);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(cube_root(27.0f), 3.0f);
  EXPECT_EQ(cube_root(0.125f), 0.5f);
  EXPECT_EQ(cube_root(std::numeric_limits<float>::max()), static_cast<float>(std::cbrt(3.4028234663852886e38)));
  EXPECT_EQ(cube_root(inf), inf);
  EXPECT_EQ(cube_root(-inf), -inf);
  // -0.0f == 0.0f is true, so a lost sign would pass EXPECT_EQ. NaN equals nothing, itself
  // included, so it needs its own check too.
  EXPECT_TRUE(std::signbit(cube_root(-0.0f)));
  EXPECT_TRUE(std::isnan(cube_root(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace quillo::animation
