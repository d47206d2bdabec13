/*
 * Gives the current time in whole seconds, from a replacement function while one is set and from
 * the system clock otherwise. One mutex guards both.
 */
#include "service/clock.h"

#include <chrono>
#include <mutex>

namespace quillo::service {

namespace {

std::mutex clock_mutex;
std::function<std::uint64_t()>& clock_override() {
  static std::function<std::uint64_t()> clock;
  return clock;
}

}  // namespace

std::uint64_t now_unix_seconds() {
  {
    std::lock_guard lock(clock_mutex);
    // Runs with the mutex held, so the replacement must not itself call now_unix_seconds or create
    // a ClockOverride.
    if (clock_override()) return clock_override()();
  }
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

ClockOverride::ClockOverride(std::function<std::uint64_t()> clock) {
  std::lock_guard lock(clock_mutex);
  clock_override() = std::move(clock);
}

ClockOverride::~ClockOverride() {
  std::lock_guard lock(clock_mutex);
  clock_override() = nullptr;
}

}  // namespace quillo::service
