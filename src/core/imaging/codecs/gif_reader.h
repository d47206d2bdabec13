#pragma once
// GIF records read one by one and composed on our own canvas, so that
// every limit is checked before the memory it guards is taken.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "imaging/memory_budget.h"
#include "imaging/source.h"

namespace quillo::imaging::gif {

// All frames of one GIF together: twice what one picture may take.
inline constexpr std::uint64_t kFrameBudgetBytes = 2 * kMemoryLimit;

// Whole frames of this canvas that fit the frame budget (at least one).
std::uint64_t frame_budget(std::uint32_t width, std::uint32_t height);

class Input {
 public:
  virtual ~Input() = default;
  // Reads up to `length` bytes; returns how many were read.
  virtual std::size_t read(std::uint8_t* into, std::size_t length) = 0;
};

enum class Failure { Header, TooLarge, TooManyFrames, Frame };

struct Error {
  Failure kind;
  std::string detail;        // why, as the seller reads it
  std::uint64_t budget = 0;  // for TooManyFrames
};

struct Options {
  std::uint32_t max_side = 30'000;
  bool first_frame_only = false;
  // Decode and count every frame but keep only the first: what probing
  // needs, without holding the whole animation in memory.
  bool keep_first_only = false;
  // Frames beyond this fail like frames beyond the memory budget.
  std::uint64_t max_frames = UINT64_MAX;
};

struct Composed {
  GifFrames gif;
  std::uint64_t frame_count = 0;
};

std::expected<Composed, Error> read(Input& input, const Options& options);

// Memory-backed input for content already read whole.
class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(std::uint8_t* into, std::size_t length) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace quillo::imaging::gif
