#include "host/start_hook.h"

#include "host/desktop.h"
#include "quillo/build_config.h"
#include "service/usage.h"

namespace quillo::host {

std::string run_start_hook() {
  std::string title = window_title(own_executable(), build::kProductName, build::kVersion);
  service::run_usage_report();
  return title;
}

}  // namespace quillo::host
