/*
 * Watches another process's windows through a WinEvent hook and corrects their title and size
 * after each change. keep_window_until_exit stores the wanted values, sets the hook and pumps
 * messages, and on_window_event compares and corrects.
 */
#include "winhost/window_keeper.h"

#include <algorithm>

namespace quillo::winhost {

namespace {

// The hook's callback takes no user data, so the values sit here. They need no lock: an
// out-of-context hook calls back on the thread that set it.
std::wstring wanted_title;
int wanted_min_width = 0;
int wanted_min_height = 0;

// Leaves out child windows, hidden ones and owned ones such as dialogs, which keep their own
// titles and sizes.
bool is_app_window(HWND window) {
  return window != nullptr && GetAncestor(window, GA_ROOT) == window && IsWindowVisible(window) &&
         GetWindow(window, GW_OWNER) == nullptr;
}

void CALLBACK on_window_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                              DWORD, DWORD) {
  // Carets and parts inside a window raise these events too.
  if (object != OBJID_WINDOW || child != CHILDID_SELF || !is_app_window(window)) return;
  if (event == EVENT_OBJECT_NAMECHANGE) {
    wchar_t current[256] = {};
    GetWindowTextW(window, current, 256);
    // Setting it raises this event again, with the text now equal.
    if (wanted_title != current) SetWindowTextW(window, wanted_title.c_str());
    return;
  }
  // A minimized or maximized window has a size that is not the user's choice.
  if (IsIconic(window) || IsZoomed(window)) return;
  RECT box{};
  if (!GetWindowRect(window, &box)) return;
  const UINT dpi = GetDpiForWindow(window);
  // The minimum is given at 96 dpi: 800 becomes 1200 at 144 dpi.
  const int min_width = MulDiv(wanted_min_width, dpi != 0 ? dpi : 96, 96);
  const int min_height = MulDiv(wanted_min_height, dpi != 0 ? dpi : 96, 96);
  const int width = box.right - box.left, height = box.bottom - box.top;
  if (width >= min_width && height >= min_height) return;
  // Each side grows only if too short; the move flag makes the zeros ignored. The resize raises
  // another event, which then passes the check above.
  SetWindowPos(window, nullptr, 0, 0, std::max(width, min_width), std::max(height, min_height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void keep_window_until_exit(HANDLE process, const std::wstring& title, int min_width,
                            int min_height) {
  wanted_title = title;
  wanted_min_width = min_width;
  wanted_min_height = min_height;
  // EVENT_OBJECT_LOCATIONCHANGE and EVENT_OBJECT_NAMECHANGE are adjacent.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                       on_window_event, GetProcessId(process), 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;  // the process ended, or the wait failed
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  if (hook != nullptr) UnhookWinEvent(hook);
}

}  // namespace quillo::winhost
