#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillo::testing {

// The variables that point the program's folders elsewhere: the per-user
// data folder and the temporary folder, by their names on each system.
#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "APPDATA";
inline constexpr const char* kTempVariable = "TMP";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
inline constexpr const char* kTempVariable = "TMPDIR";
#endif

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// The id of a process that has ended (and been reaped), for leftovers of a
// writer that is gone.
std::uint64_t ended_process_id();

// Sets a folder's last write time (the runtime's own call handles files
// only on Windows).
void set_folder_time(const std::filesystem::path& folder, std::filesystem::file_time_type time);

}  // namespace quillo::testing
