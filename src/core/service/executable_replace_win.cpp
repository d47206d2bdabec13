// Swapping the running program's file for a verified update on Windows:
// the running file is renamed aside (allowed while it runs, unlike
// overwriting it), the new one moved into its name, and the old one
// removed at the next start.
#include <windows.h>

#include <string>

#include "service/executable_replace_win.h"
#include "service/updater.h"

namespace quillo::service {

namespace fs = std::filesystem;

namespace {

std::string last_error_text() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                 reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text != nullptr ? text : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

std::expected<void, std::string> write_durably(const fs::path& file,
                                               std::span<const std::uint8_t> bytes) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    ok = WriteFile(handle, bytes.data() + written, chunk, &n, nullptr) != 0;
    written += n;
  }
  ok = ok && FlushFileBuffers(handle) != 0;
  const std::string why = ok ? std::string() : last_error_text();
  CloseHandle(handle);
  if (!ok) {
    DeleteFileW(file.c_str());
    return std::unexpected(why);
  }
  return {};
}

}  // namespace

fs::path set_aside_name(const fs::path& executable) {
  fs::path aside = executable;
  aside += L".old";
  return aside;
}

void remove_set_aside(const fs::path& executable) {
  if (!executable.empty()) DeleteFileW(set_aside_name(executable).c_str());
}

std::expected<void, std::string> replace_executable(const fs::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(target, ec);
  const fs::path final_path = ec ? target : resolved;
  fs::path temp = final_path;
  temp += L".update-" + std::to_wstring(GetCurrentProcessId());
  if (auto written = write_durably(temp, bytes); !written) {
    return std::unexpected(kInstallFailed + written.error());
  }
  // A leftover from an update whose program is still running cannot be
  // removed; the rename below then replaces it, so it must go first.
  const fs::path aside = set_aside_name(final_path);
  DeleteFileW(aside.c_str());
  const bool had_old = GetFileAttributesW(final_path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (had_old && !MoveFileExW(final_path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const std::string why = last_error_text();
    DeleteFileW(temp.c_str());
    return std::unexpected(kInstallFailed + why);
  }
  if (!MoveFileExW(temp.c_str(), final_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const std::string why = last_error_text();
    // Put the old program back: the target must never be left missing.
    if (had_old) MoveFileExW(aside.c_str(), final_path.c_str(), MOVEFILE_WRITE_THROUGH);
    DeleteFileW(temp.c_str());
    return std::unexpected(kInstallFailed + why);
  }
  return {};
}

}  // namespace quillo::service
