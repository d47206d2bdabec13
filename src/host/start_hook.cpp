/*
 * Works out the window title from where the program lies on disk, then starts the usage report.
 * The title is ready first and does not depend on the report.
 */
#include "host/start_hook.h"

#include <system_error>

#include "platform/process.h"
#include "quillo/build_config.h"
#include "service/usage.h"

namespace quillo::host {

std::string window_title(const std::filesystem::path& executable, std::string_view name,
                         std::string_view version) {
  const std::string plain = std::string(name) + " " + std::string(version);
  if (executable.empty() || !executable.has_parent_path()) return plain;
  std::error_code error;
  const auto status = std::filesystem::status(executable.parent_path() / kInstallMarker, error);
  // A lookup that fails for another reason, such as a denied folder, also gives "[local]".
  if (error || !std::filesystem::exists(status)) return "[local] " + plain;
  return plain;
}

std::string run_start_hook() {
  std::string title = window_title(platform::own_executable(), build::kProductName, build::kVersion);
  service::run_usage_report();
  return title;
}

}  // namespace quillo::host
