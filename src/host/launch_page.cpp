#include "host/launch_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace quillo::host {

namespace {

std::filesystem::path private_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, error)) {
    return runtime;
  }
  return platform::usage_folder();
}

}  // namespace

std::expected<LaunchPage, std::string> LaunchPage::write(const std::string& address) {
  const std::filesystem::path folder = private_folder();
  if (folder.empty()) return std::unexpected(std::string("no private folder for the launch page"));
  const std::filesystem::path path =
      folder / ("quillo-thumbnail-serve-" + std::to_string(::getpid()) + ".html");
  ::unlink(path.c_str());
  // Created private from the first byte; an existing name (or a link
  // planted under it) is refused rather than followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
  // The address is ours (digits and hexadecimal), so it needs no escaping.
  const std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\"><title>퀼로썸네일</title>"
      "</head><body><a href=\"" + address + "\">퀼로썸네일 열기</a></body></html>\n";
  const bool written = ::write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return std::unexpected(path.string() + ": the launch page could not be written");
  }
  return LaunchPage(path);
}

LaunchPage::~LaunchPage() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace quillo::host
