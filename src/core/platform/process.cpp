/*
 * Finds the running program's file by reading the link Linux keeps under /proc.
 */
#include "platform/process.h"

namespace quillo::platform {

std::filesystem::path own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace quillo::platform
