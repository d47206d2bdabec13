#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillo::cli {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// "WxH" as the options `--channel` and `--size` take it: two runs of digits
// around one "x" or "X", each side within 32 bits. Nothing else is allowed:
// no sign, no blank, no fraction.
std::optional<PixelSize> parse_size(std::string_view text);

}  // namespace quillo::cli
