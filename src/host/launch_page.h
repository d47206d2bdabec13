#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace quillo::host {

// The browser mode's address carries its secret token, and a command line
// is readable by every user of the machine. So the browser is opened on a
// small page only this user can read (0600, in the per-user runtime
// folder, else the per-user data folder) that forwards to the address.
// The file is removed when this goes.
class LaunchPage {
 public:
  static std::expected<LaunchPage, std::string> write(const std::string& address);
  LaunchPage(LaunchPage&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  LaunchPage& operator=(LaunchPage&&) = delete;
  ~LaunchPage();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit LaunchPage(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace quillo::host
