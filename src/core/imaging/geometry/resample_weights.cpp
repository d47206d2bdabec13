#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/geometry/resample.h"

namespace quillo::imaging {

namespace {

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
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

}  // namespace quillo::imaging
