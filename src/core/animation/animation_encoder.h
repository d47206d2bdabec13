#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace quillo::animation {

enum class AnimationFormat { Gif, WebP };

// Writes an animated GIF (streamed to disk frame by frame) or animated WebP
// (assembled in memory, written at finish). One thread at a time.
// Dropping a GIF encoder without finish still writes the trailer, so the
// partial file stays readable; dropping a WebP one writes nothing.
class AnimationEncoder {
 public:
  static std::expected<AnimationEncoder, std::string> open(AnimationFormat format,
                                                           const std::filesystem::path& path,
                                                           std::uint32_t width,
                                                           std::uint32_t height,
                                                           std::uint8_t quality);
  AnimationEncoder(AnimationEncoder&&) noexcept;
  AnimationEncoder& operator=(AnimationEncoder&&) noexcept;
  ~AnimationEncoder();

  // rgba: width * height * 4 bytes of the canvas size given to open.
  std::expected<void, std::string> add_frame(std::span<const std::uint8_t> rgba,
                                             std::uint32_t delay_ms);
  // Consumes the encoder: whatever it returns, it is closed afterwards.
  std::expected<void, std::string> finish();

  class Impl;

 private:
  explicit AnimationEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillo::animation
