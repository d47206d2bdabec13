#pragma once
// The largest single heap block asked for while a probe lives, seen through
// the sanitizer's allocation hooks; without a sanitizer nothing is seen.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

namespace quillo::imaging::testing {

class AllocationProbe {
 public:
  AllocationProbe() {
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
    (void)installed;
#endif
    largest_.store(0);
    watching_.store(true);
  }
  ~AllocationProbe() { watching_.store(false); }
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  static bool available() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
  }
  std::size_t largest() const { return largest_.load(); }

 private:
  static void on_malloc(const volatile void*, std::size_t size) {
    if (!watching_.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest_.load(std::memory_order_relaxed);
    while (size > seen && !largest_.compare_exchange_weak(seen, size)) {
    }
  }
  static void on_free(const volatile void*) {}

  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<std::size_t> largest_{0};
};

}  // namespace quillo::imaging::testing
