// shell/shell.h on Windows. The system web view's SDK cannot be had on the
// build machine, so the window is an app-mode window of the system's Edge
// on the page served at 127.0.0.1, as the browser mode serves it, held to
// the program's title and minimum size; the program ends when that window
// is closed.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "host/desktop.h"
#include "host/start_hook.h"
#include "host/window_geometry.h"
#include "page/page.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/wide_text_win.h"
#include "quillo/build_config.h"
#include "serve/browser_session.h"
#include "service/executable_replace_win.h"
#include "service/update_session.h"
#include "shell/shell.h"
#include "winhost/edge_app.h"
#include "winhost/file_dialogs.h"
#include "winhost/window_keeper.h"

namespace quillo::shell {

namespace {

// Started from Explorer, the console this program was given is its own and
// would sit empty beside the window; started from a terminal, it is kept.
void leave_own_console() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

void fail(const std::string& message) {
  std::fprintf(stderr, "quillo-thumbnail: %s\n", message.c_str());
  MessageBoxW(nullptr, platform::to_wide(message).c_str(),
              platform::to_wide(build::kProductName).c_str(), MB_OK | MB_ICONERROR);
}

// The per-user local folder: Edge's profile and the launch page are big or
// short-lived and stay on this PC.
std::filesystem::path local_folder() {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
  const std::filesystem::path base = length > 0 && length < MAX_PATH
                                         ? std::filesystem::path(std::wstring(value, length))
                                         : platform::temp_folder();
  return base / platform::to_wide(build::kAppIdentifier);
}

}  // namespace

bool display_available() { return true; }

std::unique_ptr<host::Dialogs> start_dialog_thread() {
  return std::make_unique<winhost::FileDialogs>();
}

int run_window(int argc, char** argv, const WindowOptions&) {
  host::remember_command_line(argc, argv);
  // The file an earlier update set aside is no longer running now.
  service::remove_set_aside(platform::own_executable());

  const auto edge = winhost::find_edge();
  if (!edge) {
    fail("Microsoft Edge를 찾을 수 없습니다");
    return 1;
  }
  const std::filesystem::path folder = local_folder();
  winhost::ProfileFolder profile(folder);
  if (profile.path().empty()) {
    fail("창 설정 폴더를 만들 수 없습니다: " + platform::path_to_utf8(folder));
    return 1;
  }

  winhost::FileDialogs dialogs;
  host::DesktopOpener opener;
  HANDLE window = nullptr;
  host::ShellServices services;
  services.dialogs = &dialogs;
  services.opener = &opener;
  // The new copy opens its own window: this one goes first, and leaves it
  // the profile with the page's saved settings.
  std::atomic<bool> relaunching{false};
  services.relaunch = [&]() -> std::expected<void, std::string> {
    relaunching = true;
    if (window != nullptr) winhost::close_app_window(window);
    profile.release();
    auto started = host::relaunch();  // on success this process ends here
    relaunching = false;
    return started;
  };
  services.updates = &service::update_session();
  serve::BrowserSession session(0, page::embedded_files(), std::move(services));
  if (auto started = session.start(); !started) {
    fail(started.error());
    return 1;
  }
  auto launch_page = session.write_launch_page();
  if (!launch_page) {
    fail("창을 열 수 없습니다: " + launch_page.error());
    return 1;
  }
  window = winhost::start_app_window(*edge, winhost::file_url(*launch_page), profile.path(),
                                     host::kWindowWidth, host::kWindowHeight);
  if (window == nullptr) {
    fail("Microsoft Edge를 시작할 수 없습니다");
    return 1;
  }
  leave_own_console();
  const std::string title = host::run_start_hook();
  // Edge's browser process for a profile of its own ends with its last
  // window.
  winhost::keep_window_until_exit(window, platform::to_wide(title), host::kWindowMinWidth,
                                  host::kWindowMinHeight);
  // A relaunch closed the window and ends this process itself.
  while (relaunching) Sleep(50);
  CloseHandle(window);
  session.stop();
  return 0;
}

}  // namespace quillo::shell
