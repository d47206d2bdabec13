#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell_ops.h"

namespace quillo::host {

// Opens addresses and files with the desktop's defaults, and shows a file
// in the file manager (its ShowItems D-Bus call, else its folder).
class DesktopOpener final : public Opener {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> open_path(const std::string& path) override;
  std::expected<void, std::string> reveal(const std::string& path) override;

  // A local page opened by the desktop's web browser (the handler of http
  // addresses), whatever program would open other HTML files.
  std::expected<void, std::string> open_in_browser(const std::filesystem::path& page);
};

// Keeps the command line so a relaunch starts the program the same way.
void remember_command_line(int argc, char** argv);

// Replaces this process with a fresh start of the same program; returns
// only on failure.
std::expected<void, std::string> relaunch();

#ifndef _WIN32
// The embedded web view's drops and asset addresses; the Windows window is
// a browser on the served page, which needs neither.

// Local paths from a dropped text/uri-list; anything that is not a local
// file is left out.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The file path the path part of an asset address names (the page writes
// those addresses itself); none when it does not decode to an absolute path.
std::optional<std::string> asset_path(std::string_view uri_path);
#endif

}  // namespace quillo::host
