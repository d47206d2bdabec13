#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// Writes an 8-bit PNG in the picture's own channel layout (deeper samples
// are brought to 8 bits first) with fast deflate and adaptive row filters.
// The error is the system's or encoder's text, for the caller's sentence.
std::expected<void, std::string> write_png_file(const Picture& picture,
                                                const std::filesystem::path& path);

// The same file, in memory.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Picture& picture);

// An 8-bit palette PNG (colour type 3) of one index per pixel, rows top to
// bottom; 1 to 256 palette entries.
std::expected<std::vector<std::uint8_t>, std::string> encode_palette_png(
    std::uint32_t width, std::uint32_t height, std::span<const std::array<std::uint8_t, 3>> palette,
    std::span<const std::uint8_t> indices);

// Creates or replaces the file with exactly these bytes. The error is the
// system's text.
std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);

}  // namespace quillo::imaging
