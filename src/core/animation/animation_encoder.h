#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "animation/quantizer.h"
#include "imaging/pixel_buffer.h"

namespace quillo::animation {

enum class AnimationFormat { Gif, WebP };

// A frame ready to be added: its pixels, and for a GIF frame their palette
// and indices already (libwebp encodes a WebP frame when it is added; the
// GIF writer compares the pixels with the previous frame's).
struct PreparedFrame {
  QuantizedFrame quantized;   // GIF only
  imaging::PixelBuffer rgba;
};

// Writes an animated GIF (streamed to disk frame by frame) or animated WebP
// (assembled in memory, written at finish). One thread at a time.
// Dropping a GIF encoder without finish still writes the trailer, so the
// partial file stays readable; dropping a WebP one writes nothing.
class AnimationEncoder {
 public:
  // gif_colors: the most palette entries a GIF frame may use (2 to 256);
  // fewer make a smaller file.
  static std::expected<AnimationEncoder, std::string> open(AnimationFormat format,
                                                           const std::filesystem::path& path,
                                                           std::uint32_t width,
                                                           std::uint32_t height,
                                                           std::uint8_t quality,
                                                           std::uint32_t gif_colors = 256);
  AnimationEncoder(AnimationEncoder&&) noexcept;
  AnimationEncoder& operator=(AnimationEncoder&&) noexcept;
  ~AnimationEncoder();

  // rgba: width * height * 4 bytes of the canvas size given to open.
  std::expected<void, std::string> add_frame(std::span<const std::uint8_t> rgba,
                                             std::uint32_t delay_ms);
  // add_frame in two halves. prepare does the costly, self-contained part (a
  // GIF frame's colour reduction) and reads only what open fixed, so frames
  // may be prepared on other threads, several at once, while one thread adds
  // prepared frames in playing order. Together they write exactly what
  // add_frame writes.
  std::expected<PreparedFrame, std::string> prepare(imaging::PixelBuffer rgba) const;
  std::expected<void, std::string> add_prepared(PreparedFrame frame, std::uint32_t delay_ms);
  // Consumes the encoder: whatever it returns, it is closed afterwards.
  std::expected<void, std::string> finish();

  class Impl;

 private:
  explicit AnimationEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillo::animation
