#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quillo::host {

// The file an install puts beside the program and a build tree or an
// unpacked copy lacks; on Windows, the installer's uninstaller.
#ifdef _WIN32
inline constexpr std::string_view kInstallMarker = "uninstall.exe";
#else
inline constexpr std::string_view kInstallMarker = ".quillo-thumbnail-installed";
#endif

// "[local] " + name + " " + version for a copy that was not installed;
// an executable path that is unknown or has no folder counts as installed.
std::string window_title(const std::filesystem::path& executable, std::string_view name,
                         std::string_view version);

// What every host that shows the page does once it is up: works out the
// window title ("[local] " for a copy that was not installed) and runs the
// daily usage report, which does its file work now and sends in the
// background. Returns the title; a host without a window drops it. Never
// throws and never waits on the network.
std::string run_start_hook();

}  // namespace quillo::host
