#pragma once
#include <filesystem>

namespace quillo::service {

// Windows will not overwrite a running program's file but lets it be
// renamed: an update sets the old file aside under this name, and the
// next start, no longer running from it, removes it.
std::filesystem::path set_aside_name(const std::filesystem::path& executable);
void remove_set_aside(const std::filesystem::path& executable);

}  // namespace quillo::service
