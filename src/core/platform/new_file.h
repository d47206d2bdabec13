#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quillo::platform {

// Opens a new file for writing piece by piece, readable by this user alone
// on Linux (on Windows the folder's access list is inherited). An existing
// name, or a link planted under it, is never opened or followed: the answer
// is then empty, so the caller may try another name. The error is the
// system's text. The descriptor is a C runtime one, closed with close().
std::expected<std::optional<int>, std::string> create_new_descriptor(
    const std::filesystem::path& path);

}  // namespace quillo::platform
