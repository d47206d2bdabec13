#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace quillo::animation {

// Quality handed to the lossy frame encoder: 0 means 1, anything above 100
// means 100.
float webp_quality(std::uint8_t quality);

// Collects an animated WebP in memory; the file is written only by a
// successful finish. Dropping it writes nothing.
class WebPWriter {
 public:
  static std::expected<std::unique_ptr<WebPWriter>, std::string> open(
      const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
      std::uint8_t quality);
  ~WebPWriter();
  WebPWriter(const WebPWriter&) = delete;
  WebPWriter& operator=(const WebPWriter&) = delete;

  std::expected<void, std::string> add_frame(std::span<const std::uint8_t> rgba,
                                             std::uint32_t delay_ms);
  std::expected<void, std::string> finish();

  struct State;

 private:
  explicit WebPWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillo::animation
