#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/new_file.h"

namespace quillo::platform {

std::expected<std::optional<int>, std::string> create_new_descriptor(
    const std::filesystem::path& path) {
  // CREATE_NEW refuses an existing name, links included, without following
  // it. Readers may look while it is written; nobody else may write.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::nullopt;
    return std::unexpected(
        error_text(std::error_code(static_cast<int>(error), std::system_category())));
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return std::unexpected(error_text(
        std::error_code(static_cast<int>(ERROR_TOO_MANY_OPEN_FILES), std::system_category())));
  }
  return fd;
}

}  // namespace quillo::platform
