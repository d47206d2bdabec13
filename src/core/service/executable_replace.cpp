// Swapping the running program's file for a verified update (POSIX: an
// atomic rename over it; the running process keeps the old inode).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/updater.h"

namespace quillo::service {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::expected<void, std::string> replace_executable(const fs::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // Resolves symbolic links first, so the rename replaces the file a link leads to and not the
  // link.
  const fs::path resolved = fs::weakly_canonical(target, ec);
  const fs::path final_path = ec ? target : resolved;
  const fs::path folder = final_path.parent_path();
  // Sits in the target's own folder because rename cannot cross file systems. For a file "quillo"
  // and process 42 the name is ".quillo.update-42".
  const fs::path temp =
      folder / ("." + final_path.filename().string() + ".update-" + std::to_string(::getpid()));

  mode_t mode = 0755;
  struct stat old {};
  if (::stat(final_path.c_str(), &old) == 0) mode = old.st_mode & 07777;

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return std::unexpected(kInstallFailed + errno_text());
  // The reason arrives as finished text, taken before close and unlink can change errno.
  const auto fail = [&](std::string why) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(kInstallFailed + why);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    // One write may take fewer bytes than offered, so the loop goes on from what was accepted.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text());
    }
    written += static_cast<std::size_t>(n);
  }
  // The mode given to open is narrowed by the umask, so it is set here. An old 0644 becomes 0744,
  // as the owner must be able to run it.
  if (::fchmod(fd, mode | S_IXUSR) != 0) return fail(errno_text());
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(errno_text());
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(kInstallFailed + errno_text());
  }
  if (::rename(temp.c_str(), final_path.c_str()) != 0) {
    const std::string why = errno_text();
    ::unlink(temp.c_str());
    return std::unexpected(kInstallFailed + why);
  }
  // Make the new name itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quillo::service
