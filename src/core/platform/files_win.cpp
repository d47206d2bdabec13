// Windows side of paths.h's file and process calls. The per-user folders
// these work in (%APPDATA%, %TEMP%) are private to the user by their own
// access lists, which new files and folders inherit.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/paths.h"

namespace quillo::platform {

namespace fs = std::filesystem;

namespace {

std::string system_text(DWORD error) {
  return error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::expected<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(error_text(ec));
  // A junction planted under the name would send our files elsewhere.
  if (is_link(folder) || !fs::is_directory(folder, ec)) {
    return std::unexpected(system_text(ERROR_DIRECTORY));
  }
  return {};
}

std::expected<RegularFile, std::string> open_regular_descriptor(const fs::path& path) {
  // Shared for writing and deleting, as other programs open photos; a
  // folder is refused by the open itself.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return std::unexpected(error == ERROR_ACCESS_DENIED && fs::is_directory(path)
                               ? std::string(kNotRegularFile)
                               : system_text(error));
  }
  // Pipes and devices would block a read or never end.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    return std::unexpected(std::string(kNotRegularFile));
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return std::unexpected(system_text(ERROR_TOO_MANY_OPEN_FILES));
  }
  return RegularFile{fd, static_cast<std::uint64_t>(size.QuadPart)};
}

std::expected<void, std::string> create_new_file(const fs::path& path, std::string_view content,
                                                 bool /*owner_only: inherited from the folder*/,
                                                 Durability durability) {
  // CREATE_NEW refuses an existing name, links included, without following it.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(system_text(GetLastError()));
  DWORD written = 0;
  const bool ok = (content.empty() ||
                   (WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written,
                              nullptr) &&
                    written == content.size())) &&
                  (durability == Durability::Cached || FlushFileBuffers(handle) != 0);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!ok) {
    DeleteFileW(path.c_str());
    return std::unexpected(system_text(error));
  }
  return {};
}

std::expected<void, std::string> replace_file(const fs::path& from, const fs::path& to) {
  // While another writer is replacing the same file, or a reader (a virus
  // scanner, the page) has it open, the system refuses for a moment.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50) {
      return std::unexpected(system_text(error));
    }
    Sleep(20);
  }
}

std::expected<void, std::string> place_unless_present(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces what is there.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      return std::unexpected(system_text(error));
    }
    DeleteFileW(from.c_str());
  }
  return {};
}

bool process_alive(std::uint64_t id) {
  if (id == 0 || id > MAXDWORD) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  // Another user's process cannot be opened but is running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace quillo::platform
