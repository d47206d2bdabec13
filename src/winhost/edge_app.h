#pragma once
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quillo::winhost {

// The system's Edge, from its App Paths registration or its usual folders;
// none when it is not installed.
std::optional<std::filesystem::path> find_edge();

// A profile folder of Edge's that no other running copy of this program
// uses: the first of window, window-2, ... whose lock this process gets.
// Edge hands a start with a busy profile to the copy already running it,
// which would make this window another program's.
class ProfileFolder {
 public:
  explicit ProfileFolder(const std::filesystem::path& base);
  ~ProfileFolder();
  ProfileFolder(const ProfileFolder&) = delete;
  ProfileFolder& operator=(const ProfileFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Lets a relaunched copy of the program have this profile (and with it
  // the page's saved settings) while this process is still ending.
  void release();

 private:
  std::filesystem::path path_;
  HANDLE lock_ = INVALID_HANDLE_VALUE;
};

// The file:/// address of a local file, as Edge's --app wants it.
std::string file_url(const std::filesystem::path& file);

// Asks the app window of `process` to close, as its close button would,
// and ends the process if it has not gone within a few seconds.
void close_app_window(HANDLE process);

// Starts Edge with one app-mode window (no tabs, no address bar) on `url`,
// in the given profile and size; the process handle, or null.
HANDLE start_app_window(const std::filesystem::path& edge, const std::string& url,
                        const std::filesystem::path& profile, int width, int height);

}  // namespace quillo::winhost
