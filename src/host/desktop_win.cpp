// Windows side of desktop.h: the shell's own opener and Explorer.
#include <windows.h>
#include <shlwapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <mutex>

#include "host/desktop.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/wide_text_win.h"

namespace quillo::host {

namespace {

constexpr std::string_view kOpenFailed = "열지 못했습니다: ";

std::mutex command_line_mutex;
std::wstring relaunch_command;
std::filesystem::path program_file;

std::expected<void, std::string> shell_open(const std::wstring& target, const std::string& shown) {
  // Above 32 is success; below is one of ShellExecute's own error codes.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return std::unexpected(std::string(kOpenFailed) + shown);
  return {};
}

bool is_absolute(const std::filesystem::path& path) {
  return path.is_absolute() || path.native().starts_with(L"\\\\");
}

// An argument as CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::expected<void, std::string> DesktopOpener::open_url(const std::string& url) {
  // Checked again here: this is the last stop before another program.
  if (!is_web_address(url)) return std::unexpected(std::string(kOpenFailed) + url);
  return shell_open(platform::to_wide(url), url);
}

std::expected<void, std::string> DesktopOpener::open_path(const std::string& path) {
  const std::filesystem::path native = platform::path_from_utf8(path);
  // A relative name would be looked up on the search path and could start
  // a program of the same name.
  if (!is_absolute(native)) return std::unexpected(std::string(kOpenFailed) + path);
  return shell_open(native.native(), path);
}

std::expected<void, std::string> DesktopOpener::open_in_browser(const std::filesystem::path& page) {
  const std::string shown = platform::path_to_utf8(page);
  if (!is_absolute(page)) return std::unexpected(std::string(kOpenFailed) + shown);
  // The program registered for http addresses, so an editor that took over
  // .html files does not get the page instead.
  wchar_t browser[MAX_PATH];
  DWORD length = MAX_PATH;
  if (AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_EXECUTABLE, L"http", L"open", browser,
                        &length) != S_OK) {
    return shell_open(page.native(), shown);
  }
  const std::wstring argument = quote_argument(page.native());
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", browser, argument.c_str(), nullptr, SW_SHOWNORMAL));
  if (result <= 32) return shell_open(page.native(), shown);
  return {};
}

std::expected<void, std::string> DesktopOpener::reveal(const std::string& path) {
  const std::filesystem::path native = platform::path_from_utf8(path);
  if (!is_absolute(native)) return std::unexpected(std::string(kOpenFailed) + path);
  const std::wstring text = native.lexically_normal().native();
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(text.c_str());
  if (item != nullptr) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    if (SUCCEEDED(com)) CoUninitialize();
    ILFree(item);
    if (SUCCEEDED(shown)) return {};
  }
  // Explorer would not select it: open the folder instead.
  return open_path(platform::path_to_utf8(native.parent_path()));
}

void remember_command_line(int, char**) {
  // The wide command line, not argv: that one passed through a code page.
  const wchar_t* line = GetCommandLineW();
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(line, &count);
  std::wstring rebuilt;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    rebuilt += L" " + quote_argument(arguments[i]);
  }
  LocalFree(arguments);
  std::lock_guard lock(command_line_mutex);
  relaunch_command = rebuilt;
  // Taken now: an update renames the running file aside, and starting that
  // again would undo the update.
  program_file = platform::own_executable();
}

std::expected<void, std::string> relaunch() {
  std::wstring command;
  std::filesystem::path program;
  {
    std::lock_guard lock(command_line_mutex);
    program = program_file.empty() ? platform::own_executable() : program_file;
    command = quote_argument(program.native()) + relaunch_command;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Handles are not inherited: a listening socket must not outlive this
  // process in the new one.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return std::unexpected("error " + std::to_string(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::fflush(nullptr);
  ExitProcess(0);
}

}  // namespace quillo::host
