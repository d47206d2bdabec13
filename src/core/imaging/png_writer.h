#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "imaging/picture.h"

namespace quillo::imaging {

// Writes an 8-bit PNG in the picture's own channel layout (deeper samples
// are brought to 8 bits first) with fast deflate and adaptive row filters.
// The error is the system's or encoder's text, for the caller's sentence.
std::expected<void, std::string> write_png_file(const Picture& picture,
                                                const std::filesystem::path& path);

}  // namespace quillo::imaging
