/*
 * Checks an image resampler from outside, partly against a slow double-precision version of the
 * same filter and partly through properties that need no reference, such as flat colour staying
 * flat or a window matching the whole result. Pictures are built sample by sample from a function
 * of position and channel, and read back through the same packed, interleaved index. The reference
 * derives one list of weights per axis and combines them pixel by pixel, with colour weighted by
 * alpha. The row-summing kernels are also called directly. Tests share no state, and their
 * pseudo-random input is a pure function of position, so a failure repeats.
 */
#include "imaging/geometry/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace quillo::imaging {
namespace {

using Fill = std::function<double(std::uint32_t x, std::uint32_t y, std::uint32_t c)>;

// Picture whose samples come from `fill` in the sample type's own scale.
Picture make(std::uint32_t w, std::uint32_t h, std::uint8_t ch, SampleType type, const Fill& fill) {
  Picture p{w, h, ch, type, {}};
  p.data.resize(p.row_bytes() * h);
  // The index advances once per sample and never skips, so this relies on rows being packed
  // without padding. It counts samples, not bytes, hence the scaling by 2 or 4 below.
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < ch; ++c, ++i) {
        const double v = fill(x, y, c);
        if (type == SampleType::U8) {
          p.data[i] = static_cast<std::uint8_t>(v);
        } else if (type == SampleType::U16) {
          const auto s = static_cast<std::uint16_t>(v);
          // The buffer holds plain bytes, so wider samples go in by memcpy in the machine's own
          // byte order. sample() reads them back the same way.
          std::memcpy(&p.data[i * 2], &s, 2);
        } else {
          const auto f = static_cast<float>(v);
          std::memcpy(&p.data[i * 4], &f, 4);
        }
      }
  return p;
}

double sample(const Picture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  // Widened before multiplying so that large pictures do not wrap at 32 bits. For width 13 and 3
  // channels, pixel (2, 1) channel 0 is sample (13 + 2) * 3 = 45, which starts at byte 90 in a U16
  // picture.
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * p.channels + c;
  if (p.sample == SampleType::U8) return p.data[i];
  if (p.sample == SampleType::U16) {
    std::uint16_t s;
    std::memcpy(&s, &p.data[i * 2], 2);
    return s;
  }
  float f;
  std::memcpy(&f, &p.data[i * 4], 4);
  return f;
}

// Hashes a position to a whole number from 0 to 255, relying on unsigned wraparound. Adding 1 to
// the channel keeps pixel (0, 0) of channel 0 from hashing plain zero.
double noise(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  std::uint32_t v = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return v % 256;
}

// The filter written out the long way: every source pixel considered, the
// kernel evaluated in double, taps outside the picture never exist and the
// rest are scaled to sum 1.
std::vector<std::pair<std::uint32_t, double>> reference_taps(std::uint32_t in, std::uint32_t out,
                                                             std::uint32_t i) {
  // The zero case avoids 0 / 0 when a source pixel sits exactly on the centre.
  auto sinc = [](double x) {
    return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  };
  const double scale = static_cast<double>(in) / out;
  // Shrinking stretches the kernel by the scale so that it covers all source pixels merged into
  // one; enlarging leaves it at its natural width. For 120 to 12, scale and widen are both 10, and
  // target 0 has its centre at 5. Pixels 0 to 34 then take part: 34 lies 2.95 units away, 35 lies
  // 3.05.
  const double widen = std::max(1.0, scale);
  const double center = (i + 0.5) * scale;
  std::vector<std::pair<std::uint32_t, double>> taps;
  double sum = 0;
  for (std::uint32_t j = 0; j < in; ++j) {
    const double x = std::fabs((j + 0.5 - center) / widen);
    if (x >= 3) continue;
    const double w = sinc(x) * sinc(x / 3);
    taps.emplace_back(j, w);
    sum += w;
  }
  // Near an edge part of the kernel has no pixels under it, so the raw weights do not add up to 1.
  // Dividing by their sum keeps a flat picture at its own level there.
  for (auto& t : taps) t.second /= sum;
  return taps;
}

// Reference resample of a U8 picture; alpha layouts are filtered
// premultiplied, as the real one does.
std::vector<double> reference(const Picture& p, std::uint32_t tw, std::uint32_t th) {
  const std::uint32_t ch = p.channels;
  // Two and four channels mean that the last one is alpha.
  const bool alpha = ch == 2 || ch == 4;
  std::vector<double> out;
  for (std::uint32_t y = 0; y < th; ++y) {
    const auto ty = reference_taps(p.height, th, y);
    for (std::uint32_t x = 0; x < tw; ++x) {
      const auto tx = reference_taps(p.width, tw, x);
      std::vector<double> acc(ch, 0.0);
      for (auto [sy, wy] : ty)
        for (auto [sx, wx] : tx) {
          // Colour is weighted by its pixel's alpha while alpha itself is summed unweighted, so a
          // transparent pixel adds nothing to the colour.
          const double a = alpha ? sample(p, sx, sy, ch - 1) / 255.0 : 1.0;
          for (std::uint32_t c = 0; c < ch; ++c) {
            const bool is_alpha = alpha && c == ch - 1;
            acc[c] += wy * wx * sample(p, sx, sy, c) * (is_alpha ? 1.0 : a);
          }
        }
      // Negative weights can push the alpha sum outside 0 to 255, so it is clamped before colour
      // is divided by it.
      const double a = alpha ? std::clamp(acc[ch - 1], 0.0, 255.0) / 255.0 : 1.0;
      for (std::uint32_t c = 0; c < ch; ++c) {
        double v = acc[c];
        // Undoes the alpha weighting. Where almost no alpha is left the quotient would be
        // meaningless, so colour becomes 0.
        if (alpha && c != ch - 1) v = a > 1e-6 ? v / a : 0.0;
        // Values stay unrounded, which is part of why the comparison allows a difference of one
        // level.
        out.push_back(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return out;
}

TEST(Resample, SameSizeCopiesEveryLayoutUnchanged) {
  for (SampleType type : {SampleType::U8, SampleType::U16, SampleType::F32})
    for (std::uint8_t ch = 1; ch <= 4; ++ch) {
      // The float values run from -0.3 to about 2.33, so a copy that clamps to 0..1 would be
      // caught.
      const Picture p = make(13, 7, ch, type, [&](auto x, auto y, auto c) {
        return type == SampleType::F32 ? noise(x, y, c) / 97.0 - 0.3 : noise(x, y, c) * 251;
      });
      const Picture same = resample(p, 13, 7);
      EXPECT_EQ(same.data, p.data) << int(type) << " " << int(ch);
      EXPECT_EQ(same.channels, ch);
      EXPECT_EQ(same.sample, type);
    }
}

// With two or four channels the flat alpha is 17 or 128, so colour has to survive being multiplied
// by alpha and divided by it again. A colour of 200 under alpha 17 becomes about 13.3 and must
// return to 200, exactly so for the integer types.
TEST(Resample, FlatStaysFlatThroughShrinkAndEnlarge) {
  struct Case {
    std::uint32_t w, h, tw, th;
  };
  const std::vector<Case> sizes{
      {37, 23, 10, 7}, {5, 4, 13, 11}, {40, 3, 9, 8}, {1, 1, 6, 4}, {300, 2, 1, 1}};
  for (const Case& s : sizes)
    for (SampleType type : {SampleType::U8, SampleType::U16, SampleType::F32})
      for (std::uint8_t ch = 1; ch <= 4; ++ch) {
        const double levels[4] = {200, 17, 90, 128};
        // Scales the 8-bit levels to each type: 255 * 257 = 65535 for U16, and 255 / 255 = 1 for
        // F32.
        const double unit = type == SampleType::U8 ? 1 : type == SampleType::U16 ? 257 : 1 / 255.0;
        const Picture p =
            make(s.w, s.h, ch, type, [&](auto, auto, auto c) { return levels[c] * unit; });
        const Picture out = resample(p, s.tw, s.th);
        ASSERT_EQ(out.width, s.tw);
        ASSERT_EQ(out.height, s.th);
        for (std::uint32_t y = 0; y < s.th; ++y)
          for (std::uint32_t x = 0; x < s.tw; ++x)
            for (std::uint32_t c = 0; c < ch; ++c)
              ASSERT_NEAR(sample(out, x, y, c), levels[c] * unit,
                          type == SampleType::F32 ? 1e-5 : 0)
                  << s.w << "x" << s.h << " -> " << s.tw << "x" << s.th << " type " << int(type)
                  << " ch " << int(ch) << " at " << x << "," << y << "," << c;
      }
}

TEST(Resample, MatchesPlainReferenceWithinOneLevel) {
  struct Case {
    std::uint32_t w, h, tw, th;
    std::uint8_t ch;
    const char* what;
  };
  // In the last case 9 pixels shrink to 4, a scale of 2.25. The kernel reaches 6.75 pixels to each
  // side, wider than the picture, so every target pixel loses taps at an edge.
  const std::vector<Case> cases{
      {61, 47, 17, 13, 3, "shrink both axes"},
      {120, 30, 12, 30, 3, "shrink across only (rows filtered first)"},
      {30, 120, 30, 12, 3, "shrink down only (columns filtered first)"},
      {7, 5, 19, 11, 4, "enlarge with alpha"},
      {40, 9, 13, 20, 1, "shrink across, enlarge down, grey"},
      {23, 31, 8, 8, 2, "grey and alpha"},
      {9, 9, 4, 4, 4, "fewer source pixels than taps"},
  };
  for (const Case& k : cases) {
    // Sharp edges ring; noise exercises every weight.
    const Picture p = make(k.w, k.h, k.ch, SampleType::U8, [&](auto x, auto y, auto c) {
      // Alpha is zero on every fifth diagonal, which mixes hidden colour into the neighbourhood of
      // visible pixels.
      if (k.ch % 2 == 0 && c == k.ch - 1u) return (x + y) % 5 == 0 ? 0.0 : noise(x, y, c);
      return ((x / 3 + y / 2) % 2 == 0) ? 255.0 : noise(x, y, c) / 4;
    });
    const Picture out = resample(p, k.tw, k.th);
    const std::vector<double> want = reference(p, k.tw, k.th);
    ASSERT_EQ(out.data.size(), want.size()) << k.what;
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_NEAR(out.data[i], want[i], 1.0) << k.what << " sample " << i;
  }
}

// Compares exactly, without tolerance: a window must use the sample positions of the full target,
// not restart at its own corner. The windows include one touching the right edge (100 + 20 = 120),
// one at unchanged size, and one holding just the last row.
TEST(Resample, WindowIsTheSamePartOfTheWholeResult) {
  const Picture p = make(50, 40, 3, SampleType::U8, noise);
  struct Case {
    std::uint32_t tw, th;
    PixelRect window;
  };
  for (const Case& k : std::vector<Case>{{17, 11, {3, 2, 9, 5}},
                                         {120, 90, {100, 0, 20, 90}},
                                         {50, 40, {10, 10, 5, 5}},
                                         {17, 60, {0, 59, 17, 1}}}) {
    const Picture whole = resample(p, k.tw, k.th);
    const Picture part = resample(p, PixelRect{0, 0, 50, 40}, k.tw, k.th, k.window);
    ASSERT_EQ(part.width, k.window.w);
    ASSERT_EQ(part.height, k.window.h);
    for (std::uint32_t y = 0; y < part.height; ++y)
      for (std::uint32_t x = 0; x < part.width; ++x)
        for (std::uint32_t c = 0; c < 3; ++c)
          ASSERT_EQ(sample(part, x, y, c), sample(whole, k.window.x + x, k.window.y + y, c))
              << k.tw << "x" << k.th << " at " << x << "," << y;
  }
}

TEST(Resample, AreaReadsOnlyItsOwnPixels) {
  // Everything outside the area is a colour that must not leak in.
  const Picture p = make(30, 20, 3, SampleType::U8, [](auto x, auto y, auto) {
    return (x >= 10 && x < 20 && y >= 5 && y < 15) ? 80.0 : 255.0;
  });
  // Shrinking 10 to 4 gives a reach of 7.5 pixels around a first centre of 1.25, so an unclipped
  // kernel would read up to six columns left of the area and pick up 255.
  const Picture out = resample(p, PixelRect{10, 5, 10, 10}, 4, 3, PixelRect{0, 0, 4, 3});
  ASSERT_EQ(out.data.size(), 4u * 3 * 3);
  for (std::uint8_t v : out.data) EXPECT_EQ(v, 80);
}

TEST(Resample, HiddenColourOfTransparentPixelsDoesNotBleed) {
  // Left half transparent red, right half opaque blue.
  const Picture p = make(16, 4, 4, SampleType::U8, [](auto x, auto, auto c) {
    if (x < 8) return c == 0 ? 255.0 : 0.0;
    return c == 2 || c == 3 ? 255.0 : 0.0;
  });
  // At a scale of 3.2 the kernel straddles the boundary, so some output pixels mix both halves.
  // Blue must still be exactly 255, because its weighted sum is divided by the matching alpha.
  const Picture out = resample(p, 5, 2);
  for (std::size_t i = 0; i < out.data.size(); i += 4) {
    // A fully transparent result has no visible colour to check.
    if (out.data[i + 3] == 0) continue;
    EXPECT_EQ(out.data[i], 0) << "pixel " << i / 4;
    EXPECT_EQ(out.data[i + 2], 255) << "pixel " << i / 4;
  }
}

TEST(Resample, VerticalKernelsSumTheirTaps) {
  // Both the portable and the wide forms, whichever this machine would pick,
  // across block sizes and their remainders.
  for (std::uint32_t taps : {1u, 6u, 19u})
    for (std::size_t n : {5u, 16u, 37u, 100u}) {
      std::vector<std::vector<std::uint8_t>> bytes(taps, std::vector<std::uint8_t>(n));
      std::vector<std::vector<float>> floats(taps, std::vector<float>(n));
      std::vector<const std::uint8_t*> byte_rows;
      std::vector<const float*> float_rows;
      std::vector<float> w(taps);
      for (std::uint32_t k = 0; k < taps; ++k) {
        // Weights lie between -1 and 1.55 and are not normalised, so the kernels are held to a
        // plain weighted sum.
        w[k] = static_cast<float>(noise(k, 0, 9)) / 100.0f - 1.0f;
        for (std::size_t i = 0; i < n; ++i) {
          bytes[k][i] = static_cast<std::uint8_t>(noise(static_cast<std::uint32_t>(i), k, 1));
          floats[k][i] = bytes[k][i] * 0.5f - 20.0f;
        }
        byte_rows.push_back(bytes[k].data());
        float_rows.push_back(floats[k].data());
      }
      std::vector<std::vector<std::uint16_t>> shorts(taps, std::vector<std::uint16_t>(n));
      std::vector<const std::uint16_t*> short_rows;
      for (std::uint32_t k = 0; k < taps; ++k) {
        for (std::size_t i = 0; i < n; ++i)
          shorts[k][i] = static_cast<std::uint16_t>(bytes[k][i] * 255);
        short_rows.push_back(shorts[k].data());
      }
      const bool wide = detail::wide_kernels();
      for (bool use_wide : {false, true}) {
        // The wide forms are called only where wide_kernels() reports them usable.
        if (use_wide && !wide) continue;
        std::vector<float> from_bytes(n), from_shorts(n), from_floats(n);
        (use_wide ? detail::vertical_row_u8_wide : detail::vertical_row_u8)(
            byte_rows.data(), w.data(), taps, from_bytes.data(), n);
        (use_wide ? detail::vertical_row_u16_wide : detail::vertical_row_u16)(
            short_rows.data(), w.data(), taps, from_shorts.data(), n);
        (use_wide ? detail::vertical_row_wide : detail::vertical_row)(float_rows.data(), w.data(),
                                                                      taps, from_floats.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
          double want_b = 0, want_f = 0;
          for (std::uint32_t k = 0; k < taps; ++k) {
            want_b += double{w[k]} * bytes[k][i];
            want_f += double{w[k]} * floats[k][i];
          }
          const std::string at = std::to_string(taps) + " taps, n " + std::to_string(n) + ", i " +
                                 std::to_string(i) + (use_wide ? ", wide" : "");
          ASSERT_NEAR(from_bytes[i], want_b, 1e-3) << at;
          ASSERT_NEAR(from_shorts[i], want_b * 255, 0.3) << at;
          ASSERT_NEAR(from_floats[i], want_f, 1e-3) << at;
        }
      }
    }
}

TEST(Resample, RefusesRectanglesOutsideItsPictures) {
  const Picture p = make(10, 10, 3, SampleType::U8, noise);
  struct Case {
    PixelRect area;
    std::uint32_t tw, th;
    PixelRect window;
  };
  // Each case breaks one rule: an area ending at 11 of 10, a window ending at 5 of 4, an empty
  // area, and an empty target. In the last, 4294967295 + 2 wraps to 1 in 32 bits, so a bounds
  // check adding in that width would accept it.
  for (const Case& k : std::vector<Case>{{{5, 0, 6, 10}, 4, 4, {0, 0, 4, 4}},
                                         {{0, 0, 10, 10}, 4, 4, {2, 2, 3, 1}},
                                         {{0, 0, 0, 10}, 4, 4, {0, 0, 4, 4}},
                                         {{0, 0, 10, 10}, 0, 4, {0, 0, 0, 4}},
                                         {{4294967295u, 0, 2, 10}, 4, 4, {0, 0, 4, 4}}}) {
    const Picture out = resample(p, k.area, k.tw, k.th, k.window);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(out.data.empty());
  }
}

}  // namespace
}  // namespace quillo::imaging
