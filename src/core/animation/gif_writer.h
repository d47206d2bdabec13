#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "animation/quantizer.h"

namespace quillo::animation {

// Frame delay in hundredths of a second as the GIF stores it: rounded to
// nearest, at least 2 (browsers slow anything shorter down to 100 ms), and
// at most 65,535, the largest the 16-bit field holds (about 11 minutes).
std::uint16_t gif_delay_hundredths(std::uint32_t delay_ms);

// Streams an animated GIF89a to disk: header and endless looping at open, one
// frame with its own palette per add_frame, the trailer at finish or,
// failures ignored, on destruction. After the first, a frame is written as
// its change on the screen only (see GifScreen). Holds the screen and one
// frame at a time.
class GifWriter {
 public:
  // Creates or truncates the file. The canvas must fit 16 bits per side.
  static std::expected<std::unique_ptr<GifWriter>, std::string> open(
      const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
      const QuantizeOptions& quantize = {});
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // quantize then write.
  std::expected<void, std::string> add_frame(std::span<const std::uint8_t> rgba,
                                             std::uint32_t delay_ms);
  // The costly half of add_frame, the colour reduction. It reads only what
  // open fixed, so it may run on any thread, several at once, while another
  // thread writes.
  std::expected<QuantizedFrame, std::string> quantize(std::span<const std::uint8_t> rgba) const;
  // The other half: one frame's extension, descriptor, palette and indices.
  // `source` is the RGBA frame that was quantized.
  std::expected<void, std::string> write(const QuantizedFrame& frame,
                                         std::span<const std::uint8_t> source,
                                         std::uint32_t delay_ms);
  std::expected<void, std::string> finish();

  struct State;

 private:
  explicit GifWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillo::animation
