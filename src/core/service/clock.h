#pragma once
#include <cstdint>
#include <functional>

namespace quillo::service {

// Whole seconds since 1970-01-01 UTC; 0 when the clock is before 1970.
// The day rules of the usage report and the banner reports hang on it.
std::uint64_t now_unix_seconds();

// Replaces the clock until the returned guard goes away, so a test can step
// over midnight or a day's worth of seconds without waiting.
class ClockOverride {
 public:
  explicit ClockOverride(std::function<std::uint64_t()> clock);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;
};

}  // namespace quillo::service
