#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillo::platform {

// Text of a path for the page and for hashing: UTF-8, invalid bytes replaced
// by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// Inverse for paths that arrive as UTF-8 text from the page.
std::filesystem::path path_from_utf8(const std::string& text);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(const std::string& bytes);

// The system's temporary folder.
std::filesystem::path temp_folder();

// The per-user data folder for this program: $XDG_DATA_HOME (default
// ~/.local/share) followed by the application identifier.
std::filesystem::path usage_folder();

// Last write time as 100-nanosecond intervals since 1601-01-01 UTC, the
// form the cache folder hash is defined on.
std::optional<std::uint64_t> file_time_1601(const std::filesystem::path& path);

}  // namespace quillo::platform
