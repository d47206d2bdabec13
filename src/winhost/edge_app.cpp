/*
 * Finds Edge, starts it as an app-mode window on a profile of its own, and closes that window
 * again. A ProfileFolder must be held before start_app_window is given its path, and released only
 * once that Edge is gone, so that another copy can take the profile. The process handle from
 * start_app_window is what close_app_window works on.
 */
#include "winhost/edge_app.h"

#include <array>
#include <string>

#include "platform/wide_text_win.h"

namespace quillo::winhost {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> registered_edge() {
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t value[MAX_PATH];
    // In bytes, not characters, and set anew each round because the call overwrites it. A path too
    // long for the buffer fails the call, and the next root is tried.
    DWORD size = sizeof value;
    if (RegGetValueW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe",
                     nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
      const fs::path path(value);
      // A registration can outlive the program it names, so the file itself must exist.
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    }
  }
  return std::nullopt;
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  // When the value does not fit, the call returns the size it needs, which is MAX_PATH or more;
  // that counts as unset, like 0.
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

}  // namespace

std::optional<fs::path> find_edge() {
  if (auto path = registered_edge()) return path;
  for (const wchar_t* root : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    const std::wstring base = environment(root);
    if (base.empty()) continue;
    const fs::path path = fs::path(base) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return std::nullopt;
}

// Tries window, window-2 and so on up to window-64. A folder that cannot be made shows up as a
// lock that cannot be opened. When all fail, path() stays empty, which the caller must check.
ProfileFolder::ProfileFolder(const fs::path& base) {
  for (int n = 1; n <= 64; ++n) {
    fs::path folder = base / (n == 1 ? std::wstring(L"window") : L"window-" + std::to_wstring(n));
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path lock = folder / L"quillo.lock";
    // No sharing: a second copy of the program fails here and moves on.
    lock_ = CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock_ != INVALID_HANDLE_VALUE) {
      path_ = folder;
      return;
    }
  }
}

ProfileFolder::~ProfileFolder() { release(); }

void ProfileFolder::release() {
  // Can be called twice, as the destructor does after an early release. Closing the handle also
  // deletes the lock file; path() keeps its value.
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
  lock_ = INVALID_HANDLE_VALUE;
}

void close_app_window(HANDLE process) {
  const DWORD id = GetProcessId(process);
  EnumWindows(
      [](HWND window, LPARAM owner) -> BOOL {
        DWORD window_process = 0;
        GetWindowThreadProcessId(window, &window_process);
        if (window_process == static_cast<DWORD>(owner) && IsWindowVisible(window)) {
          // Posted, not sent, so a hung window cannot block this thread; the wait below gives up
          // after 5 seconds.
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
      },
      static_cast<LPARAM>(id));
  if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) TerminateProcess(process, 0);
}

std::string file_url(const fs::path& file) {
  std::string url = "file:///";
  for (const char c : platform::to_utf8(file.native())) {
    // isalnum is undefined for negative values, which a plain char above 127 can be.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      url += '/';
    } else if (std::isalnum(byte) || std::string_view("-._~:/").find(c) != std::string_view::npos) {
      url += c;
    } else {
      constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

HANDLE start_app_window(const fs::path& edge, const std::string& url, const fs::path& profile,
                        int width, int height) {
  std::wstring command = L"\"" + edge.native() + L"\" --app=\"" + platform::to_wide(url) +
                         L"\" --user-data-dir=\"" + profile.native() + L"\" --window-size=" +
                         std::to_wstring(width) + L"," + std::to_wstring(height) +
                         L" --no-first-run --no-default-browser-check";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable data(). The caller owns the
  // returned process handle and must close it.
  if (!CreateProcessW(edge.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace quillo::winhost
