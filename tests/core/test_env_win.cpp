/*
 * Does for Windows what the fork-based helpers do elsewhere: it runs a short command to its end to
 * get a used process id, and sets a folder's time through a handle.
 */
#include <windows.h>

#include <chrono>
#include <system_error>

#include "test_env.h"

namespace quillo::testing {

std::uint64_t ended_process_id() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into its command line, so this has to be an array and not a literal.
  wchar_t command[] = L"cmd.exe /c exit 0";
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &child)) {
    return 0;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return child.dwProcessId;
}

void set_folder_time(const std::filesystem::path& folder, std::filesystem::file_time_type time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const auto since_1970 = std::chrono::duration_cast<Ticks>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  // FILETIME counts 100 ns ticks from 1601, so the ticks between 1601 and 1970 are added.
  const auto ticks = static_cast<std::uint64_t>(since_1970.count() + 116'444'736'000'000'000LL);
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // Windows opens a folder this way only with the backup-semantics flag.
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool set = handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &written);
  // Read before CloseHandle(), which could replace the error.
  const DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!set) {
    throw std::filesystem::filesystem_error("cannot set the folder's time", folder,
                                            std::error_code(static_cast<int>(error),
                                                            std::system_category()));
  }
}

}  // namespace quillo::testing
