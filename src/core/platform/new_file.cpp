/*
 * Creates a file for writing in one open call, so the test for an existing name and the creation
 * cannot be separated by another process.
 */
#include "platform/new_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/error_text.h"

namespace quillo::platform {

std::expected<std::optional<int>, std::string> create_new_descriptor(
    const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno == EEXIST) return std::nullopt;
  return std::unexpected(errno_text(errno));
}

}  // namespace quillo::platform
