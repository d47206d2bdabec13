#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "imaging/picture.h"

namespace quillo::animation {

// Cache files are reused without being checked, so one must never be seen
// half written: each is written under a private name and then moved into
// place. An existing file is left alone. Returns the user's text on
// failure.
std::expected<void, std::string> write_cache_file(const imaging::Picture& picture,
                                                  const std::filesystem::path& file,
                                                  std::string_view format, std::uint8_t quality);

// Whether a cache file is already there (its metadata can be read).
bool cache_file_exists(const std::filesystem::path& file);

}  // namespace quillo::animation
