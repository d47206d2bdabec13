#pragma once
#include <windows.h>

#include <string>

namespace quillo::winhost {

// Holds another process's top-level windows to this program's title and
// minimum size, which an app-mode browser window cannot be told on its
// command line: the browser sets the page's title on every load, and lets
// the window shrink to any size. Returns when `process` ends, pumping this
// thread's messages meanwhile (the hook's calls arrive through them).
void keep_window_until_exit(HANDLE process, const std::wstring& title, int min_width,
                            int min_height);

}  // namespace quillo::winhost
