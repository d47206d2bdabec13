#pragma once
// How much memory one picture may take: what a decoder may produce, and
// equally every canvas, scene and preview made from it.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillo::imaging {

#if defined(QUILLO_MEMORY_LIMIT)
// The fuzzing build sets a smaller one: under its instrumentation every
// byte of a picture costs tens of times more, and the largest legal picture
// must stay well inside the time a single input may take.
inline constexpr std::uint64_t kMemoryLimit = QUILLO_MEMORY_LIMIT;
#else
inline constexpr std::uint64_t kMemoryLimit = 536'870'912;
#endif

// True when width x height x pixel_bytes fits the budget; computed without
// any product that could wrap.
inline bool fits_memory(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bytes) {
  if (width == 0 || height == 0) return true;
  return width <= kMemoryLimit / pixel_bytes / height;
}

// Thrown where a picture over the budget would be made; its text is the
// user's Korean sentence.
class PictureTooLarge : public std::runtime_error {
 public:
  PictureTooLarge(std::uint32_t width, std::uint32_t height)
      : std::runtime_error("그림이 너무 큽니다 (" + std::to_string(width) + " × " +
                           std::to_string(height) + "px). 한 장에 " +
                           std::to_string(kMemoryLimit / 1'048'576) + "MB 까지 쓸 수 있습니다.") {}
};

}  // namespace quillo::imaging
