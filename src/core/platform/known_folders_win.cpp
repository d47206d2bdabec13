// Windows side of paths.h: paths are UTF-16 there, so text crosses to and
// from the page through the system's own UTF-8 conversion.
#include <windows.h>
#include <shlobj.h>

#include "platform/paths.h"
#include "platform/wide_text_win.h"
#include "quillo/build_config.h"

namespace quillo::platform {

namespace fs = std::filesystem;

std::string path_to_utf8(const fs::path& path) { return to_utf8(path.native()); }

fs::path path_from_utf8(const std::string& text) { return fs::path(to_wide(text)); }

fs::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length > 0 && length <= MAX_PATH) return fs::path(std::wstring(buffer, length));
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path(L"C:\\Windows\\Temp") : dir;
}

fs::path usage_folder() {
  // The roaming folder: the install id follows the user to another PC of
  // the same domain account, as the program's other per-user data would.
  // %APPDATA% names it, as XDG_DATA_HOME does on Linux; the system is asked
  // when it is unset.
  fs::path base;
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
  if (length > 0 && length < MAX_PATH) base = fs::path(std::wstring(value, length));
  if (!base.is_absolute()) {
    base.clear();
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
      base = fs::path(folder);
    }
    CoTaskMemFree(folder);
  }
  if (base.empty()) return {};
  return base / to_wide(std::string(build::kAppIdentifier));
}

// %TEMP% is per user on Windows, and the system's disk clean-up knows it.
fs::path user_cache_folder() { return temp_folder(); }

std::optional<std::uint64_t> file_time_1601(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace quillo::platform
