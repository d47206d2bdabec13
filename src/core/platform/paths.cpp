/*
 * Turns paths into UTF-8 text and back, finds the per-user folders and makes the POSIX file and
 * process calls; on Windows only the UTF-8 repair and open_regular_file are built from here.
 * Reading and folder checks look at the opened descriptor instead of the path, so what was checked
 * is what was opened. The file calls return failures as the user's text, with errno read before
 * close or unlink can change it.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/error_text.h"
#include "quillo/build_config.h"

namespace quillo::platform {

namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8_sequence_length(const std::string& s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
  // 82 AC gives 0x2, then 0x82, then 0x20AC.
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end. C0 80 decodes to 0, below
  // the two-byte minimum of 0x80, so it is invalid.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string sanitize_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence_length(bytes, i);
    // Only one byte is skipped, so a valid sequence right after a broken one is still found. A
    // cut-off E2 82 at the end becomes two U+FFFD, six bytes from two.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

// Windows: known_folders_win.cpp and files_win.cpp.
#ifndef _WIN32
std::string path_to_utf8(const fs::path& path) { return sanitize_utf8(path.native()); }

fs::path path_from_utf8(const std::string& text) { return fs::path(text); }

fs::path temp_folder() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

namespace {

// $variable when it names an absolute folder, otherwise $HOME/fallback;
// empty when neither is set.
fs::path per_user_base(const char* variable, const fs::path& fallback) {
  const char* xdg = std::getenv(variable);
  // A relative value counts as unset; it would otherwise depend on the current folder.
  if (xdg != nullptr && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return {};
  return fs::path(home) / fallback;
}

}  // namespace

fs::path usage_folder() {
  const fs::path base = per_user_base("XDG_DATA_HOME", fs::path(".local") / "share");
  // An empty base is passed on as it is: joined with the identifier it would become a relative
  // path.
  return base.empty() ? base : base / build::kAppIdentifier;
}

fs::path user_cache_folder() { return per_user_base("XDG_CACHE_HOME", ".cache"); }

std::expected<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  // Missing parents get the default permissions; only the last folder is made private.
  if (const fs::path parent = folder.parent_path(); !parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(error_text(ec));
  }
  // An existing name is no failure yet: the checks below decide whether it is acceptable.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text(errno));
  }
  // Checked on the folder itself, never through a link: another user may
  // have made it first to have our files written where they choose.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A link refused by O_NOFOLLOW may report ELOOP, which would speak of too many links; ENOTDIR
  // names the real cause.
  if (fd < 0) return std::unexpected(errno_text(errno == ELOOP ? ENOTDIR : errno));
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (st.st_uid != ::geteuid()) {
    // The owner is checked before the mode. For our own folder any group or other bit triggers the
    // narrowing: 0755 & 077 is 055, so it becomes 0700.
    error = EPERM;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    error = errno;
  }
  ::close(fd);
  if (error != 0) return std::unexpected(errno_text(error));
  return {};
}

std::expected<RegularFile, std::string> open_regular_descriptor(const fs::path& path) {
  // O_NONBLOCK lets the open of a named pipe return at once, so that fstat can then refuse it;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const int error = known ? 0 : errno;
    ::close(fd);
    return std::unexpected(known ? std::string(kNotRegularFile) : errno_text(error));
  }
  // Reads of a regular file never wait; the flag only mattered for open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return RegularFile{fd, static_cast<std::uint64_t>(st.st_size)};
}

std::expected<void, std::string> create_new_file(const fs::path& path, std::string_view content,
                                                 bool owner_only, Durability durability) {
  // O_EXCL makes creation fail on an existing name. The umask still narrows 0666, while 0600
  // leaves group and others nothing from the start.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        owner_only ? 0600 : 0666);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // A write may take less than asked (a signal, a large buffer).
  bool written = true;
  // Each pass drops the bytes already taken from the front of the view. An interrupted write is
  // retried; empty content skips the loop and leaves an empty file.
  while (written && !content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (written && durability == Durability::Synced) written = ::fsync(fd) == 0;
  // Saved here because close and unlink may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return std::unexpected(errno_text(error));
  }
  return {};
}

std::expected<void, std::string> replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // rename replaces the target atomically, but only within one file system; across two it fails
  // and `from` stays.
  fs::rename(from, to, ec);
  if (ec) return std::unexpected(error_text(ec));
  return {};
}

std::expected<void, std::string> place_unless_present(const fs::path& from, const fs::path& to) {
  // A hard link never replaces what is already there.
  if (::link(from.c_str(), to.c_str()) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text(errno));
  }
  // Reached both after a new link and when `to` already existed. The content is in place by now,
  // so a failed removal is not reported.
  std::error_code ignored;
  fs::remove(from, ignored);
  return {};
}

bool process_alive(std::uint64_t id) {
  // Zero and negative ids address process groups in kill, and 4294967295 would turn into -1,
  // meaning every process that may be signalled.
  if (id == 0 || id > static_cast<std::uint64_t>(INT_MAX)) return false;
  // Signal 0 delivers nothing and only tests the id. EPERM means the process exists under another
  // user, so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::uint64_t> file_time_1601(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(t).time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                         since_epoch)
                         .count();
  // 1601-01-01 to 1970-01-01 in 100 ns ticks.
  constexpr std::int64_t kEpochOffset = 116'444'736'000'000'000;
  // One second after the 1970 epoch is 10,000,000 ticks, giving 116,444,736,010,000,000.
  return static_cast<std::uint64_t>(ticks + kEpochOffset);
}

#endif

// On success the stream owns the descriptor and fclose closes both; if fdopen fails, the
// descriptor is still ours to close.
std::expected<std::FILE*, std::string> open_regular_file(const fs::path& path) {
  auto opened = open_regular_descriptor(path);
  if (!opened) return std::unexpected(opened.error());
  std::FILE* file = ::fdopen(opened->descriptor, "rb");
  if (file == nullptr) {
    const std::string error = errno_text(errno);
    ::close(opened->descriptor);
    return std::unexpected(error);
  }
  return file;
}

}  // namespace quillo::platform
