#pragma once
// The largest single heap block asked for while a probe lives, and the most
// bytes held at once, seen through the sanitizer's allocation hooks; without
// a sanitizer nothing is seen.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLO_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLO_HAS_ASAN 1
#endif
#endif

#if defined(QUILLO_HAS_ASAN)
// The sanitizer runtime's own entry point; not every compiler ships its
// header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace quillo::imaging::testing {

class AllocationProbe {
 public:
  AllocationProbe() {
#if defined(QUILLO_HAS_ASAN)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
    (void)installed;
#endif
    largest_.store(0);
    held_.store(0);
    peak_.store(0);
    watching_.store(true);
  }
  ~AllocationProbe() { watching_.store(false); }
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  static bool available() {
#if defined(QUILLO_HAS_ASAN)
    return true;
#else
    return false;
#endif
  }
  std::size_t largest() const { return largest_.load(); }
  // Counted from the probe's start: blocks freed then that were taken
  // before it only lower the figure.
  std::int64_t peak_held() const { return peak_.load(); }

 private:
  static void on_malloc(const volatile void*, std::size_t size) {
    if (!watching_.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest_.load(std::memory_order_relaxed);
    while (size > seen && !largest_.compare_exchange_weak(seen, size)) {
    }
    const std::int64_t held = held_.fetch_add(static_cast<std::int64_t>(size)) +
                              static_cast<std::int64_t>(size);
    std::int64_t peak = peak_.load(std::memory_order_relaxed);
    while (held > peak && !peak_.compare_exchange_weak(peak, held)) {
    }
  }
  static void on_free(const volatile void* block) {
#if defined(QUILLO_HAS_ASAN)
    if (!watching_.load(std::memory_order_relaxed) || block == nullptr) return;
    held_.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(block)));
#else
    (void)block;
#endif
  }

  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<std::size_t> largest_{0};
  static inline std::atomic<std::int64_t> held_{0};
  static inline std::atomic<std::int64_t> peak_{0};
};

}  // namespace quillo::imaging::testing
