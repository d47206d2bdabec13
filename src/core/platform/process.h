#pragma once
#include <filesystem>

namespace quillo::platform {

// The running program's own file; empty when the system won't say.
std::filesystem::path own_executable();

}  // namespace quillo::platform
