#pragma once
#include <cstdio>
#include <filesystem>

namespace quillo::platform {

// fopen for a path of any letters: Windows keeps paths in UTF-16, where
// the narrow fopen would read them in the local code page.
inline std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace quillo::platform
