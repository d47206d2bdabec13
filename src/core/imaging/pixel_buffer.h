/*
 * Supplies the byte vector that holds picture pixels, with storage from platform::allocate_large
 * and free_large instead of std::allocator.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/large_memory.h"

namespace quillo::imaging {

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    // Keeps n * sizeof(T) from wrapping round to a small request.
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(platform::allocate_large(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { platform::free_large(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    // Instances hold no state, so one may free what another allocated.
    return true;
  }
};

// Bytes of decoded and rendered pictures.
using PixelBuffer = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

}  // namespace quillo::imaging
