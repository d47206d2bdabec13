#include "imaging/quality_search.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quillo::imaging {

namespace {

const std::string kCeilingFailed =
    "파일 용량을 {max} 이하로 줄일 수 없습니다: 가장 작게 만든 파일이 {smallest}입니다.";

// File size falls roughly as a power of the quantiser's step, and the step
// follows the IJG scale of quality (5000 / q below 50, 200 - 2q above), so
// size against this axis is close to a straight line in logs.
double step_axis(double quality) {
  const double scale = quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality;
  return std::log(std::max(scale, 1.0));
}

// The slope of log size against the axis for photos between the channel's
// quality and where a ceiling usually sends them, used until the picture's
// own is measured.
constexpr double kTypicalSlope = -0.75;
// Two tries this close in quality lie on one stretch of the curve, so the
// line through them predicts better than the typical slope; further apart,
// the curve's bend between them misleads more than it tells.
constexpr int kNearQualities = 6;
// Encodes guided by the model; should it keep missing (a picture whose
// curve bends), halving the gap bounds the rest.
constexpr int kModelTries = 8;

struct Point {
  int quality;
  double log_size;
};

// The slope of log size against the axis between two measured points; 0
// when they cannot tell one (the same step, or a size that did not fall).
double measured_slope(const Point& a, const Point& b) {
  if (step_axis(a.quality) == step_axis(b.quality)) return 0;
  const double slope = (a.log_size - b.log_size) / (step_axis(a.quality) - step_axis(b.quality));
  return slope < 0 ? slope : 0;
}

// The quality whose file should just reach the ceiling, on the line of
// `slope` through a measured point.
double predict(const Point& through, double slope, double log_target) {
  const double axis = step_axis(through.quality) + (log_target - through.log_size) / slope;
  // Back from the axis to quality, on whichever branch of the scale it lies.
  const double scale = std::exp(axis);
  return scale >= 100 ? 5000.0 / scale : (200.0 - scale) / 2.0;
}

}  // namespace

std::expected<QualityFound, std::string> search_quality(int top, std::uint64_t max_bytes,
                                                        const EncodeAt& encode,
                                                        std::optional<int> start, double slope,
                                                        const Hopeless& hopeless) {
  QualityFound found;
  const double known_slope = slope < 0 ? slope : kTypicalSlope;
  const double log_target = std::log(static_cast<double>(std::max<std::uint64_t>(max_bytes, 1)));
  const int floor = std::min(top, kQualityFloor);
  // fits: the highest quality known to fit; over: the lowest known not to.
  int fits = floor - 1;
  int over = top + 1;
  std::vector<Point> points;
  const auto at = [&](int quality) -> const Point* {
    const auto it = std::find_if(points.begin(), points.end(),
                                 [quality](const Point& p) { return p.quality == quality; });
    return it == points.end() ? nullptr : &*it;
  };

  auto try_quality = [&](int quality) -> std::expected<void, std::string> {
    auto file = encode(quality);
    if (!file) return std::unexpected(file.error());
    ++found.encodes;
    const std::uint64_t size = file->size();
    if (found.encodes == 1 || size < found.smallest) found.smallest = size;
    points.push_back({quality, std::log(static_cast<double>(std::max<std::uint64_t>(size, 1)))});
    if (size <= max_bytes) {
      fits = quality;
      found.file = std::move(*file);
      found.quality = quality;
    } else {
      over = quality;
      found.hopeless = hopeless && hopeless(*file);
    }
    return {};
  };

  // The next quality to try: on the line through the two ends of the gap
  // once both are measured, else through the end that is.
  const auto next_guess = [&]() -> double {
    const Point* low = at(fits);
    const Point* high = at(over);
    if (low != nullptr && high != nullptr) {
      const double between = measured_slope(*low, *high);
      return between < 0 ? predict(*low, between, log_target) : std::nan("");
    }
    double line = 0;
    if (points.size() >= 2) {
      const Point& last = points.back();
      const Point& before = points[points.size() - 2];
      if (std::abs(last.quality - before.quality) <= kNearQualities) {
        line = measured_slope(last, before);
      }
    }
    return predict(low != nullptr ? *low : *high, line < 0 ? line : known_slope, log_target);
  };

  const int first = start ? std::clamp(*start, floor, top) : top;
  if (auto tried = try_quality(first); !tried) return std::unexpected(tried.error());
  while (over - fits > 1 && !found.hopeless) {
    int quality = (fits + over) / 2;
    const double guess = next_guess();
    if (found.encodes < kModelTries && std::isfinite(guess)) {
      // Rounded down the guess tends to fit, so the next try only has to
      // show that one step up does not. While no quality is known to be
      // over, rounded up instead: a file over the ceiling bounds the
      // search, and shows at once a search that cannot serve the caller.
      quality = static_cast<int>(over > top ? std::ceil(guess) : std::floor(guess));
    }
    quality = std::clamp(quality, fits + 1, over - 1);
    if (auto tried = try_quality(quality); !tried) return std::unexpected(tried.error());
  }
  if (found.hopeless) {
    found.file.reset();
    found.quality = 0;
    return found;
  }
  // Between the answer and the step above it: this picture's own slope
  // where the ceiling lies.
  if (const Point* low = at(fits), *high = at(over); low != nullptr && high != nullptr) {
    found.slope = measured_slope(*low, *high);
  }
  return found;
}

std::string ceiling_size_text(std::uint64_t bytes) {
  const auto in_units = [bytes](std::uint64_t unit, const char* name) {
    if (bytes % unit == 0) return std::to_string(bytes / unit) + name;
    // Tenths, rounded up.
    const std::uint64_t tenths = (bytes * 10 + unit - 1) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + name;
  };
  if (bytes >= 1000000) return in_units(1000000, "MB");
  if (bytes >= 1000) return in_units(1000, "KB");
  return std::to_string(bytes) + "B";
}

std::string ceiling_failure(std::uint64_t max_bytes, std::uint64_t smallest) {
  std::string text = kCeilingFailed;
  text.replace(text.find("{max}"), 5, ceiling_size_text(max_bytes));
  text.replace(text.find("{smallest}"), 10, ceiling_size_text(smallest));
  return text;
}

}  // namespace quillo::imaging
