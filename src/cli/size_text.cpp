/*
 * Parses a pair of sides split at the first x, all or nothing: "800x600" gives {800, 600}.
 */
#include "cli/size_text.h"

namespace quillo::cli {

namespace {

std::optional<std::uint32_t> parse_side(std::string_view digits) {
  // Ten digits hold any 32-bit value and cannot overflow the 64-bit sum; longer zero-padded
  // numbers are refused too.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<PixelSize> parse_size(std::string_view text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = parse_side(text.substr(0, x));
  // A second x stays in this part and fails as a non-digit, so "1x2x3" is rejected.
  const auto height = parse_side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return PixelSize{*width, *height};
}

}  // namespace quillo::cli
